// What the chip measures on a locked station: the raw quality behind
// NxtGetSignalQuality and the error count behind NxtReadErrorCount, both
// following the signal's quality, and the latches they are read through.
#include "tests/card_demod/demod_chip_fixture.h"

#include <cmath>

namespace demodchiptest {
namespace {

class ChipQualityTest : public DemodChipTest {
  protected:
    void SetUp() override {
        DemodChipTest::SetUp();
        SetUpLibrary();
    }

    // Locks the station with ConfigTerr and returns the mean of `samples`
    // quality readings 50 ms apart.
    double MeanQuality(int samples = 8) {
        double sum = 0;
        for (int i = 0; i < samples; ++i) {
            sum += NxtGetSignalQuality(&ext_);
            Wait(50 * hk::kMillisecond);
        }
        return sum / samples;
    }

    // Mean errors per read over `reads` reads `period` apart, after one
    // read that starts the count.
    double MeanErrors(int reads, hk::VirtualTime period) {
        NxtReadErrorCount(&ext_);
        double sum = 0;
        for (int i = 0; i < reads; ++i) {
            Wait(period);
            sum += NxtReadErrorCount(&ext_);
        }
        return sum / reads;
    }
};

TEST_F(ChipQualityTest, AWeakerStationGivesALowerQualityAndMoreErrors) {
    const double threshold = chip_->settings().vsb_threshold_db;
    const std::vector<double> snrs = {35.0, 27.0, threshold + 3.0, threshold + 1.0,
                                      threshold + 0.2};
    std::vector<double> quality;
    std::vector<double> errors;
    for (double snr : snrs) {
        Receive(vsb_station(snr));
        hk::clear_debug_log();
        Start(NXT_MODE_TERR);
        ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1) << snr;
        quality.push_back(MeanQuality());
        errors.push_back(MeanErrors(8, 250 * hk::kMillisecond));
        // The raw value is an error power: 1024 at 27 dB, tenfold per 10 dB, 2% jitter.
        const double raw = 1024.0 * std::pow(10.0, (27.0 - snr) / 10.0);
        EXPECT_NEAR(quality.back(), 32767.0 - raw, 0.02 * raw + 1.0) << snr;
    }
    for (std::size_t i = 1; i < snrs.size(); ++i) {
        EXPECT_LT(quality[i], quality[i - 1]) << snrs[i];
        EXPECT_GE(errors[i], errors[i - 1]) << snrs[i];
    }
    // A strong station has no errors; a weak one some; one just above its
    // threshold enough that every tracking poll counts against it.
    EXPECT_EQ(errors[0], 0.0);
    EXPECT_GT(errors[3], errors[2]);
    EXPECT_GT(errors[3], 5.0);
    EXPECT_GT(errors[4], 50.0);
    EXPECT_LE(errors[4], 250.0);
}

TEST_F(ChipQualityTest, ErrorCountsOfAStationNearItsThresholdEndTracking) {
    Receive(vsb_station(chip_->settings().vsb_threshold_db + 0.2));
    Start(NXT_MODE_TERR);
    ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    hk::clear_debug_log();

    const hk::VirtualTime guard = GuardTracking();
    const hk::VirtualTime began = hk::now();
    Start(NXT_MODE_TRACK);
    EXPECT_LT(hk::now(), guard);
    EXPECT_EQ(CountMessage("Signal is Not Locked"), 1);
    EXPECT_EQ(CountMessage("NxtOnChannelLoss()"), 1);
    // The score needs at least six polls of the 250 ms period, after the 400 ms
    // of quality samples; the chip itself never lost lock.
    EXPECT_GE(hk::now() - began, 400 * hk::kMillisecond + 6 * 250 * hk::kMillisecond);
    EXPECT_TRUE(chip_->locked());
}

TEST_F(ChipQualityTest, TheQualityIsReadThroughItsLatch) {
    Receive(vsb_station(30.0));
    Start(NXT_MODE_TERR);
    ASSERT_TRUE(NxtIsLocked(&ext_));

    // The latch still holds what the last latch took (none since the program's reset).
    EXPECT_EQ(ReadBlock(0x5A, 2), (std::vector<std::uint8_t>{0x7F, 0xFF}));
    ASSERT_TRUE(WriteRegister(0x57, {0x00}));
    EXPECT_EQ(ReadBlock(0x5A, 2), (std::vector<std::uint8_t>{0x7F, 0xFF}));
    ASSERT_TRUE(WriteRegister(0x57, {0x38}));
    const std::vector<std::uint8_t> raw = ReadBlock(0x5A, 2);
    const int value = raw[0] * 256 + raw[1];
    EXPECT_NEAR(value, 513, 12); // 1024 at 27 dB, half at 30 dB
    // The pair stays until the next latch.
    Wait(500 * hk::kMillisecond);
    EXPECT_EQ(ReadBlock(0x5A, 2), raw);
}

TEST_F(ChipQualityTest, NoLockReadsAsTheWorstQuality) {
    Receive(no_station());
    Start(NXT_MODE_TERR);
    ASSERT_TRUE(WriteRegister(0x57, {0x38}));
    EXPECT_EQ(ReadBlock(0x5A, 2), (std::vector<std::uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(NxtGetSignalQuality(&ext_), 0);
}

TEST_F(ChipQualityTest, TheErrorCounterCountsSinceTheLastReadAndSaturates) {
    // A program running on an empty channel: every segment is in error.
    Receive(no_station());
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    NxtReadErrorCount(&ext_);
    Wait(250 * hk::kMillisecond);
    EXPECT_EQ(NxtReadErrorCount(&ext_), 255u);
    // Cleared by the read: almost nothing the next moment.
    EXPECT_LT(NxtReadErrorCount(&ext_), 20u);
    Wait(2 * hk::kMillisecond);
    const ULONG in_two_ms = NxtReadErrorCount(&ext_);
    EXPECT_GT(in_two_ms, 5u);
    EXPECT_LT(in_two_ms, 50u);
}

TEST_F(ChipQualityTest, TheErrorCountAppearsOnlyWhileSelected) {
    Receive(no_station());
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    Wait(100 * hk::kMillisecond);
    // Another selection (the QAM program's) shows the plain register.
    ASSERT_TRUE(WriteRegister(0xD0, {0x06}));
    EXPECT_EQ(ReadRegister(0xD4), 0x00);
    EXPECT_EQ(ReadRegister(0xD4), 0x00);
    // Selected again, the count kept on and is all there.
    ASSERT_TRUE(WriteRegister(0xD0, {0x00}));
    EXPECT_EQ(ReadRegister(0xD4), 0xFF);
}

TEST_F(ChipQualityTest, AnIdleChipCountsNoErrors) {
    Wait(hk::kSecond);
    EXPECT_EQ(NxtReadErrorCount(&ext_), 0u);
}

} // namespace
} // namespace demodchiptest
