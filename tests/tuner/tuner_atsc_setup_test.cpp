// The demodulator's reset and setup, once per device: at the completion of
// initialization for a Philips 1236D registered in ATSC mode, or at its first
// switch to ATSC. Tuners without the demodulator never have the library run
// on their behalf, and the status property in ATSC mode reports the
// demodulator's lock as the signal strength.
#include "tests/tuner/tuner_atsc_fixture.h"

#include <gmock/gmock.h>

namespace tunertest {
namespace {

using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

const Lines kResetPulse = {"mask 8 value 0 @0ms", "mask 8 value 8 @100ms"};
// NxtInit wakes the chip, the soft reset pulses register 0x86, and the output
// block goes out whole with the card's options (1, 1, 0, 1).
const Lines kSetupWrites = {"W 14 85 10", "W 14 86 01", "W 14 86 00",
                            "W 14 E0 7E 00 00 03 A5 00 0A"};

hk::VirtualTime reset_release_time(const card::Card& card) {
    hk::VirtualTime release = -1;
    for (const card::GpioRecord& r : card.trace().gpio())
        if (r.operation == card::GpioOperation::Write && (r.value & 0x08) != 0)
            release = r.time;
    return release;
}

TEST_F(AtscTest, TheFirstSwitchToAtscResetsAndSetsUpTheDemodulatorOnce) {
    driver_data_->set_dword("TrackingTimeMilliSec", 100);
    start(KSPROPERTY_TUNER_MODE_TV);
    card_->trace().clear();
    hk::clear_debug_log();
    hk::VirtualTime before = hk::now();

    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);

    EXPECT_EQ(reset_line(), kResetPulse);
    EXPECT_EQ(demod_bus(), kSetupWrites);
    auto transactions = card_->trace().transactions();
    ASSERT_FALSE(transactions.empty());
    EXPECT_EQ(transactions.front().time - reset_release_time(*card_), 500 * hk::kMillisecond)
        << "the chip gets its 500 ms out of reset before anything talks to it";
    EXPECT_GE(hk::now() - before, 600 * hk::kMillisecond);
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerSetTunerMode()\n"
                                 "plimtor: DemodResetChip\n"
                                 "plimtor: DemodNxtWaveSetup()\n"
                                 "plimtor: TrackingTimeMilliSec = 100\n"
                                 "plimtor: NxtSoftReset()\n"
                                 "plimtor: NxtStop()\n"));
    EXPECT_EQ(demod_->resets(), 1);
    EXPECT_EQ(tuner_->pll_write_count(), 0u) << "the tuner waits for the next frequency";
    EXPECT_EQ(other_threads(), 0u) << "no tracking before a frequency is set";

    card_->trace().clear();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_TRUE(reset_line().empty()) << "the demodulator stays set up";
    EXPECT_TRUE(demod_bus().empty());
    EXPECT_EQ(demod_->resets(), 1);
}

TEST_F(AtscTest, ADeviceRegisteredInAtscIsSetUpAtTheCompletionOfInitialization) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    EXPECT_EQ(adapter_->initialization_complete_status(), STATUS_SUCCESS);
    EXPECT_EQ(reset_line(), kResetPulse);
    EXPECT_EQ(demod_bus(), kSetupWrites);
    EXPECT_THAT(log(), HasSubstr("plimtor: ReadRegTrackingTime(): GetRegistryValue("
                                 "TrackingTimeMilliSec) failed\n"
                                 "plimtor: Defaulting signal tracking time to 250 mSec\n"));
    EXPECT_EQ(other_threads(), 0u);

    card_->trace().clear();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_TRUE(reset_line().empty());
    EXPECT_TRUE(demod_bus().empty());
}

// Tuners whose demodulator is never set up: the library is never run for
// them, neither by a tracking thread nor by the status property.
struct NoDemodulatorCase {
    const char* name;
    ULONG type;
    ULONG brand;
    // The message of the mode switch after "TunerSetTunerMode()\n", if any.
    const char* mode_message;
};

class NoDemodulatorTest : public AtscTest,
                          public ::testing::WithParamInterface<NoDemodulatorCase> {};

TEST_P(NoDemodulatorTest, AnAtscFrequencyTunesButStartsNoTracking) {
    const NoDemodulatorCase& c = GetParam();
    driver_data_->set_dword("TunerType", c.type);
    driver_data_->set_dword("TunerBrand", c.brand);
    start(KSPROPERTY_TUNER_MODE_TV);
    hk::clear_debug_log();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(log(), std::string("plimtor: TunerSetTunerMode()\n") + c.mode_message);
    EXPECT_TRUE(reset_line().empty());

    hk::clear_debug_log();
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(5 * hk::kSecond);
    EXPECT_GE(tuner_->pll_write_count(), 1u) << "the tuner itself is tuned";
    EXPECT_EQ(current_frequency(), kChannel14);
    EXPECT_THAT(log(), HasSubstr("plimtor: DemodTrackingThreadInit()\n"
                                 "plimtor: DemodTrackingThreadInit(): demodulator not set up, "
                                 "tracking not started\n"));
    EXPECT_EQ(count("PsCreateSystemThread(): DemodTrackingThread successful\n"), 0u);
    EXPECT_EQ(other_threads(), 0u);

    KSPROPERTY_TUNER_STATUS_S answer = status();
    EXPECT_EQ(answer.SignalStrength, 0u);

    // Back to TV and tuned there: nothing to stop, nothing started.
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    EXPECT_EQ(count("DemodNxtWaveExit()\n"), 0u);
    EXPECT_TRUE(demod_bus().empty()) << "the library never reached the bus";
}

INSTANTIATE_TEST_SUITE_P(
    Tuners, NoDemodulatorTest,
    ::testing::Values(
        NoDemodulatorCase{"TvOnlyPhilips", 1, 6, "plimtor: Tuner mode TV only supported\n"},
        NoDemodulatorCase{"TvOnlyPal", 3, 5, "plimtor: Tuner mode TV only supported\n"},
        NoDemodulatorCase{"AtscCapableTemic", 5, 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    ULONG mode;
    bool locked;
    ULONG strength; // 0xDEAD: not written
};

class SignalStrengthTest : public AtscTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalStrengthTest, TheStatusReportsTheDemodulatorsLock) {
    const SignalCase& c = GetParam();
    start(KSPROPERTY_TUNER_MODE_ATSC);
    ASSERT_EQ(set_mode(c.mode).status, STATUS_SUCCESS);
    demod_->set_locked(c.locked);
    unsigned lock_reads = demod_->lock_reads();
    KSPROPERTY_TUNER_STATUS_S answer = status();
    EXPECT_EQ(answer.SignalStrength, c.strength);
    EXPECT_EQ(demod_->lock_reads() - lock_reads, c.mode == KSPROPERTY_TUNER_MODE_ATSC ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SignalStrengthTest,
    ::testing::Values(SignalCase{"AtscLocked", KSPROPERTY_TUNER_MODE_ATSC, true, 100},
                      SignalCase{"AtscUnlocked", KSPROPERTY_TUNER_MODE_ATSC, false, 0},
                      SignalCase{"TvLeavesItUnwritten", KSPROPERTY_TUNER_MODE_TV, true, 0xDEAD}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tunertest
