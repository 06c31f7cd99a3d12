// vandik waits for the capture driver's answer to each query-interface
// request (the GPIO and I2C interfaces, the video-source command) without a
// time-out: a late answer costs its time and nothing else, an answer that
// comes only when the capture driver gives up costs what it would have given,
// and one that never comes leaves the start waiting for good, which the
// kernel reports.
#include "tests/faults/xbar_boot.h"
#include "tests/faults/query_answer.h"

#include <gtest/gtest.h>

namespace {

using faulttest::query_answer;

using card::FaultPlan;
using faulttest::XBarBoot;
using faulttest::XBarBootOutcome;

struct WaitCase {
    const char* name;
    card::QueryKind kind;
};

const WaitCase kKinds[] = {
    {"Gpio", card::QueryKind::GpioInterface},
    {"I2c", card::QueryKind::I2cInterface},
    {"VideoCommand", card::QueryKind::VideoCommand},
};

class XBarLateAnswerTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(XBarLateAnswerTest, IsWaitedForAndTheStartIsTheSame) {
    const XBarBootOutcome clean = XBarBoot().run(FaultPlan());
    const XBarBootOutcome o = XBarBoot().run(FaultPlan().add(
        query_answer(GetParam().kind, card::AnswerMode::Pending, 20 * hk::kMillisecond)));
    ASSERT_EQ(o.fired.size(), 1u);
    EXPECT_GE(o.first.started_at - o.fired[0].time, 20 * hk::kMillisecond)
        << "the start waited for the answer";
    EXPECT_EQ(o.first.initialize_status, STATUS_SUCCESS);
    EXPECT_EQ(o.first.complete_status, STATUS_SUCCESS);
    EXPECT_EQ(o.first.video_source, clean.first.video_source);
    EXPECT_EQ(o.first.btsc, clean.first.btsc);
    EXPECT_EQ(o.first.gpio_writes, clean.first.gpio_writes);
    EXPECT_EQ(o.first.log, clean.first.log) << "nothing to report";
    for (const card::QueryRecord& q : o.first.queries)
        EXPECT_TRUE(q.answered);
    EXPECT_EQ(o.outstanding, 0u);
    EXPECT_TRUE(o.unload.clean()) << o.unload.message;
}

INSTANTIATE_TEST_SUITE_P(Queries, XBarLateAnswerTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The capture driver gives up on the request a second after it came.
class XBarHeldAnswerTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(XBarHeldAnswerTest, CompletedAsFailedASecondLaterTheStartGoesOnWithout) {
    XBarBoot boot;
    card::Card& board = boot.card();
    hk::SimThread sedrin("sedrin", [&board] {
        LARGE_INTEGER second;
        second.QuadPart = -hk::kSecond;
        KeDelayExecutionThread(KernelMode, FALSE, &second);
        EXPECT_EQ(board.complete_held_queries(STATUS_UNSUCCESSFUL), 1u);
    });
    const XBarBootOutcome o =
        boot.run(FaultPlan().add(query_answer(GetParam().kind, card::AnswerMode::NeverCompleted)));
    sedrin.join();
    EXPECT_GE(hk::now(), hk::kSecond);
    EXPECT_EQ(o.first.initialize_status, STATUS_SUCCESS);
    EXPECT_EQ(o.first.complete_status, STATUS_SUCCESS);
    switch (GetParam().kind) {
    case card::QueryKind::GpioInterface:
        EXPECT_EQ(o.first.log.rfind("morvid (error): GPIOGetInterface failed!", 0), 0u)
            << o.first.log;
        EXPECT_TRUE(o.first.gpio_writes.empty());
        break;
    case card::QueryKind::I2cInterface:
        EXPECT_EQ(o.first.log.rfind("morvid (error): I2CGetInterface failed!", 0), 0u)
            << o.first.log;
        EXPECT_TRUE(o.first.btsc.empty());
        break;
    default:
        EXPECT_EQ(o.first.video_source, 0u) << "no video input was selected";
        EXPECT_EQ(o.first.log.find("Failed to send video command"), std::string::npos)
            << "the answer's status is not judged";
        break;
    }
    EXPECT_EQ(o.outstanding, 0u);
    EXPECT_TRUE(o.unload.clean()) << o.unload.message;
    EXPECT_EQ(o.again.video_source, 3u) << "the next start is whole";
    EXPECT_EQ(o.again.btsc.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Queries, XBarHeldAnswerTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class XBarHeldAnswerDeathTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(XBarHeldAnswerDeathTest, NeverCompletedTheStartWaitsForGoodAndTheKernelReportsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const card::QueryKind kind = GetParam().kind;
    EXPECT_DEATH(
        {
            XBarBoot boot;
            boot.run(FaultPlan().add(query_answer(kind, card::AnswerMode::NeverCompleted)));
        },
        "deadlock: every thread is blocked and no wake-up is due");
}

INSTANTIATE_TEST_SUITE_P(Queries, XBarHeldAnswerDeathTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
