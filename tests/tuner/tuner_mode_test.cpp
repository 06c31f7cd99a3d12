// Switching between analog TV and ATSC, and the demodulator's reset on GPIO
// pin 3 that the Philips 1236D needs for ATSC. The demodulator control library
// is not built in yet: setup and tracking only report so.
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
    EXPECT_THAT(log(), HasSubstr("demodulator control not built in"));
    EXPECT_THAT(log(), HasSubstr("plimtor: Tuner Input = outside connector, Tuner Mode = ATSC\n"));
    EXPECT_TRUE(fake::i2c_calls().empty()) << "the tuner waits for the next frequency";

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

TEST_F(TunerTest, OtherBrandsChangeNothingWithTheMode) {
    driver_data_->set_dword("TunerBrand", 5);
    start(0);
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(log(), "plimtor: TunerSetTunerMode()\n");
    EXPECT_TRUE(fake::gpio_calls().empty());
    KSPROPERTY_TUNER_MODE_CAPS_S caps{};
    ASSERT_EQ(get(KSPROPERTY_TUNER_MODE_CAPS, caps).status, STATUS_SUCCESS);
    EXPECT_EQ(caps.Strategy, static_cast<ULONG>(KS_TUNER_STRATEGY_PLL));
}

TEST_F(TunerTest, AnAtscFrequencyProgramsTheTunerAndStartsNoTrackingYet) {
    driver_data_->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
    start(0);
    std::size_t threads = hk::live_thread_count();
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_frequency(57000000).status, STATUS_SUCCESS);
    EXPECT_EQ(pll_writes().size(), 2u);
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerSetFrequency(57000000)\n"));
    EXPECT_THAT(log(), HasSubstr("plimtor: DemodTrackingThreadInit()\n"));
    EXPECT_EQ(hk::live_thread_count(), threads);
    EXPECT_EQ(get_frequency(), 57000000u);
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
