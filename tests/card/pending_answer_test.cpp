// Query-interface answers that come later, from a thread of the capture
// driver's own: the sender sees STATUS_PENDING, the record is written only when
// the answer comes, and the answer comes after the set virtual delay.
#include "card_fixture.h"

namespace {

using card::AnswerMode;
using card::QueryKind;
using cardtest::CardTest;

struct PendingCase {
    QueryKind kind;
    hk::VirtualTime delay;
};

class PendingAnswerTest : public CardTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingAnswerTest, IsFilledAndCompletedAfterTheDelay) {
    const PendingCase& c = GetParam();
    card_->set_answer(c.kind, {AnswerMode::Pending, c.delay});
    I2CInterfaceRecord i2c{};
    GPIOInterfaceRecord gpio{};
    const bool is_i2c = c.kind == QueryKind::I2cInterface;
    PINTERFACE record = is_i2c ? &i2c.Header : &gpio.Header;
    const GUID& type = is_i2c ? GUID_I2C_INTERFACE : GUID_GPIO_INTERFACE;
    const USHORT size = is_i2c ? sizeof(i2c) : sizeof(gpio);

    PIRP irp = nullptr;
    cardtest::QueryOutcome sent =
        query(card_->tuner_device(), type, size, 1, record, /*wait=*/false, &irp);
    ASSERT_EQ(sent.call_status, STATUS_PENDING);
    // The answer thread has not run: the sender has not blocked yet.
    EXPECT_EQ(completion_.calls, 0);
    EXPECT_EQ(record->Size, 0) << "written only with the answer";

    EXPECT_EQ(KeWaitForSingleObject(&completion_.event, Executive, KernelMode, FALSE, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_EQ(completion_.status, STATUS_SUCCESS);
    EXPECT_EQ(completion_.at, c.delay);
    EXPECT_EQ(hk::now(), c.delay);
    EXPECT_EQ(record->Size, size);
    if (is_i2c) {
        EXPECT_NE(i2c.i2cOpen, nullptr);
        EXPECT_NE(i2c.i2cAccess, nullptr);
    } else {
        EXPECT_NE(gpio.gpioOpen, nullptr);
        EXPECT_NE(gpio.gpioAccess, nullptr);
    }
    EXPECT_TRUE(hk::irp_completed(irp));
    IoFreeIrp(irp);
    card_->wait_for_answers();

    auto queries = card_->trace().queries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].mode, "pending");
    EXPECT_EQ(queries[0].time, 0);
    EXPECT_TRUE(queries[0].answered);
    EXPECT_TRUE(queries[0].filled);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, PendingAnswerTest,
    ::testing::Values(PendingCase{QueryKind::I2cInterface, 0},
                      PendingCase{QueryKind::I2cInterface, 3 * hk::kMillisecond},
                      PendingCase{QueryKind::GpioInterface, 250 * hk::kMillisecond}));

TEST_F(CardTest, PendingVideoCommandIsCarriedOutWhenAnswered) {
    card_->set_answer(QueryKind::VideoCommand, {AnswerMode::Pending, 2 * hk::kMillisecond});
    card::XBarVideoCommand command{card::kSelectVideoSource, 3};
    cardtest::QueryOutcome outcome = query(card_->crossbar_device(), card::XBarCommandInterfaceGuid,
                                           8, 1, reinterpret_cast<PINTERFACE>(&command));
    EXPECT_EQ(outcome.call_status, STATUS_PENDING);
    EXPECT_EQ(outcome.final_status, STATUS_SUCCESS);
    EXPECT_EQ(outcome.completed_at, 2 * hk::kMillisecond);
    EXPECT_EQ(card_->video_source(), 3u);
}

TEST_F(CardTest, CardWaitsForAnswersInFlightWhenItGoes) {
    card_->set_answer(QueryKind::GpioInterface, {AnswerMode::Pending, 10 * hk::kMillisecond});
    GPIOInterfaceRecord gpio{};
    PIRP irp = nullptr;
    query(card_->tuner_device(), GUID_GPIO_INTERFACE, sizeof(gpio), 1, &gpio.Header,
          /*wait=*/false, &irp);
    card_->wait_for_answers();
    EXPECT_EQ(hk::now(), 10 * hk::kMillisecond);
    EXPECT_EQ(completion_.calls, 1);
    IoFreeIrp(irp);
    card_.reset();
    EXPECT_EQ(hk::live_thread_count(), 1u) << "only the test thread is left";
}

} // namespace
