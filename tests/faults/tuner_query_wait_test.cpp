// plimtor waits for the capture driver's answer to each query-interface
// request without a time-out: a late answer costs its time, an answer that
// comes only when the capture driver gives up fails the start, and one that
// never comes leaves the start waiting for good, which the kernel reports.
#include "tests/faults/tuner_boot.h"
#include "tests/faults/query_answer.h"

#include "platform/kernel/debug/debug_log.h"

#include <gtest/gtest.h>

namespace {

using faulttest::query_answer;

using card::FaultPlan;
using card::FaultTrigger;
using faulttest::BootOutcome;
using faulttest::TunerBoot;
using faulttest::TunerMode;

struct LateCase {
    const char* name;
    card::QueryKind kind;
};

class LateAnswerTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswerTest, IsWaitedForAndTheStartGoesOn) {
    TunerBoot boot(TunerMode::Tv);
    boot.start(FaultPlan().add(
        query_answer(GetParam().kind, card::AnswerMode::Pending, 20 * hk::kMillisecond)));
    const hk::VirtualTime started = hk::now();
    const BootOutcome o = boot.finish();
    EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
    EXPECT_EQ(o.complete_status, STATUS_SUCCESS);
    EXPECT_GE(started, 20 * hk::kMillisecond) << "the answer's delay passed during the start";
    ASSERT_EQ(o.queries.size(), 2u);
    for (const card::QueryRecord& q : o.queries) {
        EXPECT_TRUE(q.answered);
        EXPECT_TRUE(q.filled);
    }
    ASSERT_EQ(o.fired.size(), 1u);
    EXPECT_TRUE(o.unload.clean()) << o.unload.message;
}

INSTANTIATE_TEST_SUITE_P(Interfaces, LateAnswerTest,
                         ::testing::Values(LateCase{"I2c", card::QueryKind::I2cInterface},
                                           LateCase{"Gpio", card::QueryKind::GpioInterface}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeldAnswerTest, CompletedEmptyASecondLaterItFailsTheStart) {
    TunerBoot boot(TunerMode::Tv);
    card::Card& board = boot.card();
    // The capture driver gives up on the request a second after it came.
    hk::SimThread sedrin("sedrin", [&board] {
        LARGE_INTEGER second;
        second.QuadPart = -hk::kSecond;
        KeDelayExecutionThread(KernelMode, FALSE, &second);
        board.complete_held_queries(STATUS_UNSUCCESSFUL);
    });
    boot.start(FaultPlan().add(
        query_answer(card::QueryKind::I2cInterface, card::AnswerMode::NeverCompleted)));
    EXPECT_GE(hk::now(), hk::kSecond);
    sedrin.join();
    const BootOutcome o = boot.finish();
    EXPECT_EQ(o.initialize_status, STATUS_ADAPTER_HARDWARE_ERROR);
    EXPECT_NE(o.log.find("plimtor: I2CGetInterface failed\n"), std::string::npos) << o.log;
    EXPECT_EQ(o.queries.size(), 1u);
    EXPECT_TRUE(o.unload.clean()) << o.unload.message;
}

TEST(HeldAnswerDeathTest, NeverCompletedTheStartWaitsForGoodAndTheKernelReportsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TunerBoot boot(TunerMode::Tv);
            boot.run(FaultPlan().add(
                query_answer(card::QueryKind::GpioInterface, card::AnswerMode::NeverCompleted)));
        },
        "deadlock: every thread is blocked and no wake-up is due");
}

} // namespace
