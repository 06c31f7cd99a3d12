// Switching between analog TV and ATSC, and the demodulator's reset on GPIO
// pin 3 that the Philips 1236D needs for ATSC. The setup's bus traffic and the
// tracking thread on a register-level chip are in tuner_atsc_setup_test.cpp
// and tuner_tracking_test.cpp.
#include "tests/tuner/tuner_fixture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

namespace {

const Lines kResetPulse = {"mask 8 value 0 @0ms", "mask 8 value 8 @100ms"};

} // namespace

TEST_F(TunerTest, TheFirstSwitchToAtscResetsTheDemodulatorOnce) {
    start(0);
    hk::clear_debug_log();
    clear_bus();
    hk::VirtualTime before = hk::now();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(reset_line(), kResetPulse);
    EXPECT_EQ(hk::now() - before, 600 * hk::kMillisecond) << "100 ms low, 500 ms to recover";
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerSetTunerMode()\n"
                                 "plimtor: DemodResetChip\n"
                                 "plimtor: DemodNxtWaveSetup()\n"));
    EXPECT_THAT(log(), HasSubstr("plimtor: Tuner Input = outside connector, Tuner Mode = ATSC\n"));
    for (const std::string& transaction : bus())
        EXPECT_EQ(transaction.substr(0, 4), "W 14") << "only the demodulator's setup: the tuner "
                                                       "waits for the next frequency";

    clear_bus();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_TRUE(reset_line().empty()) << "the demodulator stays set up";
    EXPECT_EQ(get_mode(), static_cast<ULONG>(KSPROPERTY_TUNER_MODE_ATSC));
}

TEST_F(TunerTest, ADeviceRegisteredInAtscResetsTheDemodulatorAtStart) {
    driver_data_->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
    start(0);
    EXPECT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_EQ(reset_line(), kResetPulse);
    EXPECT_THAT(log(), HasSubstr("plimtor: DemodNxtWaveSetup()\n"));

    clear_bus();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_TRUE(reset_line().empty());
}

TEST_F(TunerTest, AFailedResetIsReportedAndTriedAgainAtTheNextSwitch) {
    start(0);
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        hk::clear_debug_log();
        clear_bus();
        fake::gpio_script().write_result = [failing](int write) -> ULONG {
            return write == failing ? 1 : 0;
        };
        std::size_t breaks = hk::debug_break_count();
        ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
        EXPECT_THAT(log(),
                    HasSubstr(failing == 1
                                  ? "plimtor (error): GPIO write LOW failed on GPIO pin 3\n"
                                  : "plimtor (error): GPIO write HIGH failed on GPIO pin 3\n"));
        EXPECT_EQ(hk::debug_break_count(), breaks + 1) << "a printed error breaks";
        EXPECT_THAT(log(), HasSubstr("plimtor: DemodNxtWaveSetup()\n"))
            << "the setup runs whatever the reset gave";
        ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    }
    fake::gpio_script().write_result = nullptr;
    clear_bus();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(reset_line(), kResetPulse);
}

TEST_F(TunerTest, ATvOnlyTunerKeepsTheAtscModeItWasGivenButDoesNothing) {
    driver_data_->set_dword("TunerType", 1);
    start(0);
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(log(), "plimtor: TunerSetTunerMode()\nplimtor: Tuner mode TV only supported\n");
    EXPECT_TRUE(fake::gpio_calls().empty());
    EXPECT_EQ(get_mode(), static_cast<ULONG>(KSPROPERTY_TUNER_MODE_ATSC));
}

// On other brands the mode changes no band word and resets nothing, but the
// intermediate frequency and the strategy follow it as on the Philips 1236D:
// for channel 3 (61.25 MHz) the oscillator sits 45.75 MHz above the picture
// carrier in TV (107 MHz, 06 B0), and 44 MHz above the middle of the slot in
// ATSC (61.25 + 1.753 + 44 MHz, 06 B0 too); a stale IF would write 06 94 or 06 CC.
TEST_F(TunerTest, OtherBrandsSetTheIntermediateFrequencyByMode) {
    struct Case {
        ULONG registered;
        ULONG switched;
        ULONG strategy;
        const char* divider; // the PLL's first two bytes for 61.25 MHz
    };
    const Case cases[] = {
        {KSPROPERTY_TUNER_MODE_ATSC, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "06 B0"},
        {KSPROPERTY_TUNER_MODE_TV, KSPROPERTY_TUNER_MODE_ATSC, KS_TUNER_STRATEGY_DRIVER_TUNES,
         "06 B0"},
        {KSPROPERTY_TUNER_MODE_TV, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "06 B0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "registered " << c.registered << ", set " << c.switched);
        driver_data_->set_dword("TunerBrand", 5);
        driver_data_->set_dword("TunerMode", c.registered);
        start(0);
        hk::clear_debug_log();
        clear_bus();
        ASSERT_EQ(set_mode(c.switched).status, STATUS_SUCCESS);
        EXPECT_EQ(log(), "plimtor: TunerSetTunerMode()\n");
        EXPECT_TRUE(fake::gpio_calls().empty());
        KSPROPERTY_TUNER_MODE_CAPS_S caps{};
        ASSERT_EQ(get(KSPROPERTY_TUNER_MODE_CAPS, caps).status, STATUS_SUCCESS);
        EXPECT_EQ(caps.Strategy, c.strategy);
        ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
        ASSERT_FALSE(pll_writes().empty());
        EXPECT_EQ(pll_writes()[0].substr(0, 10), std::string("W C2 ") + c.divider);
        stop_and_unload();
    }
}

TEST_F(TunerTest, AnAtscFrequencyProgramsTheTunerThenStartsTracking) {
    driver_data_->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
    start(0);
    std::size_t threads = hk::live_thread_count();
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_frequency(57000000).status, STATUS_SUCCESS);
    Lines tuner_writes;
    for (const std::string& write : pll_writes())
        if (write.substr(0, 4) == "W C2")
            tuner_writes.push_back(write);
    EXPECT_EQ(tuner_writes.size(), 2u);
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerSetFrequency(57000000)\n"));
    EXPECT_THAT(log(),
                HasSubstr("plimtor: DemodTrackingThreadInit()\n"
                          "plimtor: PsCreateSystemThread(): DemodTrackingThread successful\n"));
    EXPECT_EQ(hk::live_thread_count(), threads + 1);
    EXPECT_EQ(get_frequency(), 57000000u);
}

// After a failed reset the next switch to ATSC resets and sets up again; a
// thread tracking meanwhile is ended first, so that neither the chip's reset
// nor the library's new setup runs under it.
TEST_F(TunerTest, ARepeatedSetupAfterAFailedResetEndsTheTrackingThreadFirst) {
    start(0);
    fake::gpio_script().write_result = [](int write) -> ULONG { return write == 1 ? 0 : 1; };
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    ASSERT_EQ(set_frequency(57000000).status, STATUS_SUCCESS);
    LARGE_INTEGER second;
    second.QuadPart = -10'000'000;
    KeDelayExecutionThread(KernelMode, FALSE, &second);
    std::size_t threads = hk::live_thread_count();

    fake::gpio_script().write_result = nullptr;
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(hk::live_thread_count(), threads - 1);
    std::string text = log();
    std::size_t killed = text.find("plimtor: Demod Tracking Thread killed\n");
    std::size_t reset = text.find("plimtor: DemodResetChip\n");
    ASSERT_NE(killed, std::string::npos);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_LT(killed, reset);
    EXPECT_EQ(reset_line(), kResetPulse);
    EXPECT_THAT(text, HasSubstr("plimtor: DemodNxtWaveSetup()\n"));
}

TEST_F(TunerTest, AModeWithoutBandWordsIsTakenAsDigitalAndKeepsTheWords) {
    start(0);
    hk::clear_debug_log();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_FM_RADIO).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr("plimtor: Tuner Input/Tuner Mode values error\n"));
    EXPECT_EQ(get_mode(), static_cast<ULONG>(KSPROPERTY_TUNER_MODE_FM_RADIO));
    // Tuned with the digital divider and the TV band split, on the old words.
    clear_bus();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    // (61.25 + 1.753 + 44) MHz / 62.5 kHz = 1712; the TV-mode words stay.
    EXPECT_EQ(pll_writes()[0], "W C2 06 B0 CE A3");
    EXPECT_THAT(log(), Not(HasSubstr("DemodTrackingThreadInit")));
}
