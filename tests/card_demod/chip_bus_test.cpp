// The chip on the bus: its register file, the framing it answers, its reset
// line and its soft reset.
#include "tests/card_demod/demod_chip_fixture.h"

namespace demodchiptest {
namespace {

using card::DemodProgram;

class ChipBusTest : public DemodChipTest {};

// Transactions addressed to the chip, write form and read form.
std::vector<card::I2cTransactionRecord> chip_transactions(const card::Card& c) {
    std::vector<card::I2cTransactionRecord> picked;
    for (const card::I2cTransactionRecord& t : c.trace().transactions())
        if ((t.address & 0xFE) == card::kDemodAddress)
            picked.push_back(t);
    return picked;
}

TEST_F(ChipBusTest, RegistersComeUpWithTheirPowerOnValues) {
    EXPECT_EQ(ReadRegister(0x01), 0x00);
    EXPECT_EQ(ReadRegister(0x40), 0x00);
    EXPECT_EQ(ReadRegister(0x5E), 0x00);
    EXPECT_EQ(ReadRegister(0xB1), 0x00);
    // No measurement yet: the worst quality.
    EXPECT_EQ(ReadRegister(0x5A), 0x7F);
    EXPECT_EQ(ReadRegister(0x5B), 0xFF);
    std::vector<std::uint8_t> outputs;
    for (std::uint8_t reg = 0xE0; reg <= 0xE6; ++reg)
        outputs.push_back(ReadRegister(reg).value_or(0xEE));
    EXPECT_EQ(outputs, (std::vector<std::uint8_t>{0x7E, 0x00, 0x00, 0x01, 0xA5, 0x00, 0x0A}));
}

TEST_F(ChipBusTest, AMultiByteWriteFillsTheRegistersFromTheFirstOn) {
    card_->trace().clear();
    ASSERT_TRUE(WriteRegister(0x21, {0x00, 0x4A, 0xC0, 0x10, 0x9C}));

    const auto written = chip_transactions(*card_);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bytes, (std::vector<std::uint8_t>{0x21, 0x00, 0x4A, 0xC0, 0x10, 0x9C}));
    EXPECT_EQ(written[0].acks, std::vector<bool>(6, true));
    EXPECT_EQ(ReadBlock(0x21, 5), (std::vector<std::uint8_t>{0x00, 0x4A, 0xC0, 0x10, 0x9C}));
    EXPECT_EQ(ReadBlock(0x20, 1), std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(ReadBlock(0x26, 1), std::vector<std::uint8_t>{0x00});
}

TEST_F(ChipBusTest, TheRegisterPointerWrapsAfterTheLastRegister) {
    ASSERT_TRUE(WriteRegister(0xFF, {0xAA, 0xBB}));
    EXPECT_EQ(chip_->stored(0xFF), 0xAA);
    EXPECT_EQ(chip_->stored(0x00), 0xBB);
    UCHAR bytes[2] = {};
    ASSERT_NE(I2CReadRegister(&ext_.I2CInterface, card_->tuner_device(), card::kDemodAddress, 0xFF,
                              bytes, 2),
              0u);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0xBB);
}

TEST_F(ChipBusTest, RegistersAreReadOneATransactionAfterTheirNumber) {
    ASSERT_TRUE(WriteRegister(0x42, {0x24, 0xDB}));
    card_->trace().clear();
    EXPECT_EQ(ReadBlock(0x42, 2), (std::vector<std::uint8_t>{0x24, 0xDB}));

    const auto t = chip_transactions(*card_);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_FALSE(t[0].read);
    EXPECT_EQ(t[0].bytes, std::vector<std::uint8_t>{0x42});
    EXPECT_TRUE(t[1].read);
    EXPECT_EQ(t[1].bytes, std::vector<std::uint8_t>{0x24});
    EXPECT_EQ(t[2].bytes, std::vector<std::uint8_t>{0x43});
    EXPECT_EQ(t[3].bytes, std::vector<std::uint8_t>{0xDB});
}

TEST_F(ChipBusTest, StatusRegistersAndLatchesIgnoreWrites) {
    ASSERT_TRUE(WriteRegister(0x5E, {0xFF}));
    ASSERT_TRUE(WriteRegister(0x5A, {0x12, 0x34}));
    ASSERT_TRUE(WriteRegister(0x54, {0x01, 0x02, 0x03}));
    EXPECT_EQ(ReadRegister(0x5E), 0x00);
    EXPECT_EQ(ReadBlock(0x5A, 2), (std::vector<std::uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(ReadBlock(0x54, 3), (std::vector<std::uint8_t>{0x00, 0x00, 0x00}));
    // The QAM lock register keeps what is written but its lock bit.
    ASSERT_TRUE(WriteRegister(0xB1, {0x32}));
    EXPECT_EQ(ReadRegister(0xB1), 0x30);
}

TEST_F(ChipBusTest, PinThreeLowHoldsTheChipInResetAndSilent) {
    ASSERT_TRUE(WriteRegister(0x21, {0x00, 0x4A, 0xC0, 0x10, 0x9C}));
    DriveResetLine(false);
    EXPECT_TRUE(chip_->status().in_reset);
    card_->trace().clear();

    EXPECT_FALSE(WriteRegister(0x01, {0x13}));
    EXPECT_FALSE(ReadRegister(0x01).has_value());
    const auto t = chip_transactions(*card_);
    ASSERT_FALSE(t.empty());
    for (const auto& transaction : t)
        EXPECT_FALSE(transaction.address_acked);
    // Back to the power-on values.
    EXPECT_EQ(chip_->stored(0x22), 0x00);
    EXPECT_EQ(chip_->stored(0x01), 0x00);
}

TEST_F(ChipBusTest, AfterTheResetTheChipAnswersOnceItsWakeTimeHasPassed) {
    ASSERT_TRUE(WriteRegister(0x01, {0x13}));
    DriveResetLine(false);
    Wait(100 * hk::kMillisecond);
    DriveResetLine(true);
    EXPECT_FALSE(ReadRegister(0x01).has_value()) << "answered before its oscillator ran";

    Wait(chip_->settings().wake_time);
    EXPECT_EQ(ReadRegister(0x01), 0x00);
    EXPECT_TRUE(WriteRegister(0x01, {0x13}));
    EXPECT_EQ(ReadRegister(0x01), 0x13);
}

TEST_F(ChipBusTest, TheSoftResetPulseEndsTheRunningProgram) {
    SetUpLibrary();
    Start(NXT_MODE_TERR);
    ASSERT_TRUE(NxtIsLocked(&ext_));

    ASSERT_TRUE(WriteRegister(0x86, {0x01}));
    EXPECT_FALSE(NxtIsLocked(&ext_));
    EXPECT_TRUE(chip_->status().core_held);
    ASSERT_TRUE(WriteRegister(0x86, {0x00}));
    Wait(100 * hk::kMillisecond);
    // Released, the core waits for a new program; the registers are kept.
    EXPECT_FALSE(NxtIsLocked(&ext_));
    EXPECT_EQ(chip_->status().program, DemodProgram::None);
    EXPECT_EQ(ReadRegister(0x01), 0x13);
}

} // namespace
} // namespace demodchiptest
