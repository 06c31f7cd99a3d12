// Lock: which program the chip recognizes, and whether and when it locks on
// the station the tuner delivers, under the library's own programs.
#include "tests/card_demod/demod_chip_fixture.h"

#include "card/chips/demod_chip_registers.h"

#include <algorithm>
#include <functional>

namespace demodchiptest {
namespace {

using card::DemodFamily;
using card::DemodModulation;
using card::DemodProgram;

class ChipLockTest : public DemodChipTest {
  protected:
    void SetUp() override {
        DemodChipTest::SetUp();
        SetUpLibrary();
    }

    // When the chip last came out of its soft reset, from the bus trace.
    hk::VirtualTime LastSoftRelease() const {
        hk::VirtualTime at = -1;
        for (const card::DemodAccess& a : card::demod_accesses(card_->trace().transactions()))
            if (a.write && a.reg == 0x86 && a.bytes == std::vector<std::uint8_t>{0x00})
                at = a.time;
        return at;
    }
};

// ---------------------------------------------------------------- acquisition outcomes

struct AcquireCase {
    const char* name;
    card::DemodInput station;
    ULONG mode;
    bool locks;
    ULONG mod_format; // when it locks
    DemodProgram program_after;
};

void PrintTo(const AcquireCase& c, std::ostream* os) {
    *os << c.name;
}

class AcquireTest : public ChipLockTest, public ::testing::WithParamInterface<AcquireCase> {};

TEST_P(AcquireTest, LocksOnlyWhenTheProgramSuitsTheStation) {
    const AcquireCase& c = GetParam();
    Receive(c.station);
    channel_.modFormat = 2; // not a format: only a success writes one
    Start(c.mode);

    EXPECT_EQ(CountMessage("NxtOnChannelLock()"), c.locks ? 1 : 0);
    EXPECT_EQ(CountMessage("NxtOnChannelLoss()"), c.locks ? 0 : 1);
    EXPECT_EQ(NxtIsLocked(&ext_) != 0, c.locks);
    EXPECT_EQ(chip_->locked(), c.locks);
    EXPECT_EQ(channel_.modFormat, c.locks ? c.mod_format : 2u);
    EXPECT_EQ(chip_->status().program, c.program_after);
}

const AcquireCase kAcquireCases[] = {
    {"Vsb_Terr", vsb_station(), NXT_MODE_TERR, true, MOD_FORMAT_8VSB, DemodProgram::Equalizer},
    {"Vsb_Auto", vsb_station(), NXT_MODE_AUTO, true, MOD_FORMAT_8VSB, DemodProgram::Equalizer},
    {"Qam256_Auto", qam_station(DemodModulation::Qam256), NXT_MODE_AUTO, true, MOD_FORMAT_QAM256,
     DemodProgram::Qam256},
    {"Qam64_Auto", qam_station(DemodModulation::Qam64), NXT_MODE_AUTO, true, MOD_FORMAT_QAM64,
     DemodProgram::Qam64},
    {"Qam256_Terr", qam_station(DemodModulation::Qam256), NXT_MODE_TERR, false, 0,
     DemodProgram::Equalizer},
    {"Empty_Terr", no_station(), NXT_MODE_TERR, false, 0, DemodProgram::Equalizer},
    {"Empty_Auto", no_station(), NXT_MODE_AUTO, false, 0, DemodProgram::Equalizer},
    {"Analog_Terr", qam_station(DemodModulation::Analog, 40.0), NXT_MODE_TERR, false, 0,
     DemodProgram::Equalizer},
    {"VsbBelowThreshold_Terr", vsb_station(14.5), NXT_MODE_TERR, false, 0, DemodProgram::Equalizer},
    {"Qam256TooNoisy_Auto", qam_station(DemodModulation::Qam256, 26.0), NXT_MODE_AUTO, false, 0,
     DemodProgram::Equalizer},
};

INSTANTIATE_TEST_SUITE_P(Stations, AcquireTest, ::testing::ValuesIn(kAcquireCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipLockTest, AnEightVsbStationDoesNotLockUnderEitherQamProgram) {
    for (auto program : {go_QAM256, go_QAM64}) {
        program(&ext_, &channel_);
        Wait(200 * hk::kMillisecond);
        EXPECT_FALSE(NxtIsLocked(&ext_));
        EXPECT_EQ(ReadRegister(0xB1).value_or(0xFF) & 0x02, 0);
    }
    EXPECT_EQ(chip_->status().program, DemodProgram::Qam64);

    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    EXPECT_TRUE(checkLock(&ext_));
    EXPECT_EQ(ReadRegister(0x5E), 0x0E);
}

TEST_F(ChipLockTest, ConfigAutoOnTwoHundredFiftySixQamRunsOnlyItsProgram) {
    Receive(qam_station(DemodModulation::Qam256));
    card_->trace().clear();
    Start(NXT_MODE_AUTO);
    int rate_words = 0;
    for (const card::DemodAccess& a : card::demod_accesses(card_->trace().transactions()))
        rate_words += a.write && a.reg == 0x21 ? 1 : 0;
    EXPECT_EQ(rate_words, 1);
    EXPECT_EQ(channel_.modFormat, (ULONG)MOD_FORMAT_QAM256);
    EXPECT_EQ(ReadRegister(0xB1), 0x32);
}

// ---------------------------------------------------------------- recognition

struct ProgramCase {
    const char* name;
    std::function<void(TunerDeviceExtension*, NxtChannel*)> run;
    DemodProgram program;
    DemodFamily family;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class RecognitionTest : public ChipLockTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(RecognitionTest, TheChipTellsWhichProgramRan) {
    const ProgramCase& c = GetParam();
    c.run(&ext_, &channel_);
    const card::DemodStatus s = chip_->status();
    EXPECT_EQ(s.program, c.program) << card::demod_program_name(s.program);
    EXPECT_EQ(s.family, c.family);
    EXPECT_TRUE(s.rate_matches);
    EXPECT_TRUE(s.run_at.has_value()) << "acquisition never switched to run";
}

const ProgramCase kPrograms[] = {
    {"Equalizer",
     [](TunerDeviceExtension* e, NxtChannel*) { EqualReStart(e, 0x24, 0xDB, 0xE9, 0, 1, 0); },
     DemodProgram::Equalizer, DemodFamily::Vsb},
    {"EqualizerMovingWithTable",
     [](TunerDeviceExtension* e, NxtChannel*) { EqualReStart(e, 0x39, 0x24, 0xE9, 1, 0, 1); },
     DemodProgram::Equalizer, DemodFamily::Vsb},
    {"Cochannel", [](TunerDeviceExtension* e, NxtChannel*) { cochannelReStart(e, 0x12, 0x40, 1); },
     DemodProgram::Cochannel, DemodFamily::Vsb},
    {"Static", [](TunerDeviceExtension* e, NxtChannel*) { staticReStart(e, 0x24, 0x89, 0xEB, 0); },
     DemodProgram::Static, DemodFamily::Vsb},
    {"Dynamic",
     [](TunerDeviceExtension* e, NxtChannel*) { dynamicReStart(e, 0x3B, 0x49, 0xEB, 1); },
     DemodProgram::Dynamic, DemodFamily::Vsb},
    {"Qam256", go_QAM256, DemodProgram::Qam256, DemodFamily::Qam256},
    {"Qam64", go_QAM64, DemodProgram::Qam64, DemodFamily::Qam64},
};

INSTANTIATE_TEST_SUITE_P(Programs, RecognitionTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipLockTest, AModeAndRateWordThatDisagreeLockNothing) {
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    // The 8VSB program with the 256-QAM rate word.
    ASSERT_TRUE(WriteRegister(0x21, {0x00, 0x4F, 0x8A, 0xCA, 0xDD}));
    EXPECT_EQ(chip_->status().program, DemodProgram::Unknown);
    EXPECT_EQ(CountLockedPolls(500 * hk::kMillisecond, 50 * hk::kMillisecond), 0);
}

TEST_F(ChipLockTest, AcquisitionDoesNotRunWithoutTrainingFirst) {
    NxtChipReset(&ext_);
    ASSERT_TRUE(WriteRegister(0x01, {0x13}));
    ASSERT_TRUE(WriteRegister(0x21, {0x00, 0x4A, 0xC0, 0x10, 0x9C}));
    ASSERT_TRUE(WriteRegister(0x40, {0xE9}));
    EXPECT_FALSE(chip_->status().run_at.has_value());
    EXPECT_EQ(CountLockedPolls(500 * hk::kMillisecond, 50 * hk::kMillisecond), 0);

    ASSERT_TRUE(WriteRegister(0x40, {0xEC}));
    ASSERT_TRUE(WriteRegister(0x40, {0xE9}));
    EXPECT_EQ(CountLockedPolls(500 * hk::kMillisecond, 50 * hk::kMillisecond), 10);
}

// ---------------------------------------------------------------- reset line

TEST_F(ChipLockTest, NothingLocksWhilePinThreeIsLow) {
    DriveResetLine(false);
    card_->trace().clear();
    Start(NXT_MODE_TERR);
    EXPECT_EQ(CountMessage("genericAcquire failed"), 1);
    EXPECT_GT(CountMessage("I2CWriteRegister() failed"), 0);
    EXPECT_FALSE(NxtIsLocked(&ext_));
    for (const card::I2cTransactionRecord& t : card_->trace().transactions())
        EXPECT_FALSE(t.address_acked);
    EXPECT_TRUE(chip_->status().in_reset);
}

TEST_F(ChipLockTest, PullingPinThreeLowLosesTheLockForGood) {
    Start(NXT_MODE_TERR);
    ASSERT_TRUE(NxtIsLocked(&ext_));
    DriveResetLine(false);
    EXPECT_FALSE(NxtIsLocked(&ext_));
    DriveResetLine(true);
    Wait(600 * hk::kMillisecond);
    // Out of reset the chip is idle until a program runs again.
    EXPECT_FALSE(NxtIsLocked(&ext_));
    EXPECT_EQ(chip_->status().program, DemodProgram::None);
    Start(NXT_MODE_TERR);
    EXPECT_TRUE(NxtIsLocked(&ext_));
}

// ---------------------------------------------------------------- impairments and timing

TEST_F(ChipLockTest, ACoChannelStationLocksOnlyOnTheCoChannelRestart) {
    card::DemodInput station = vsb_station();
    station.cochannel = true;
    Receive(station);

    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    EXPECT_EQ(CountLockedPolls(1200 * hk::kMillisecond, 24 * hk::kMillisecond), 0);
    cochannelReStart(&ext_, 0x12, 0x40, 1);
    EXPECT_EQ(CountLockedPolls(1200 * hk::kMillisecond, 24 * hk::kMillisecond), 50);
    // The equalizer restart after it takes the co-channel filter out again.
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    EXPECT_EQ(CountLockedPolls(1200 * hk::kMillisecond, 24 * hk::kMillisecond), 0);

    hk::clear_debug_log();
    Start(NXT_MODE_TERR);
    EXPECT_EQ(
        MessagesAmong({"EqualReStart()", "cochannelReStart()", "NxtOnChannelLock()"}),
        (std::vector<std::string>{"EqualReStart()", "cochannelReStart()", "NxtOnChannelLock()"}));
    EXPECT_EQ(channel_.cochannel, 1);

    // The quick restart keeps to the co-channel program, and locks at once.
    hk::clear_debug_log();
    Start(NXT_MODE_DIRECT);
    EXPECT_EQ(CountMessage("cochannelReStart()"), 1);
    EXPECT_EQ(CountMessage("NxtOnChannelLock()"), 1);
}

TEST_F(ChipLockTest, ACleanStationLocksOnTheFirstEqualizerRestart) {
    Start(NXT_MODE_TERR);
    EXPECT_EQ(CountMessage("EqualReStart()"), 1);
    EXPECT_EQ(CountMessage("cochannelReStart()"), 0);
    EXPECT_EQ(channel_.cochannel, 0);
}

TEST_F(ChipLockTest, AQuickRestartHasLockWhenItsProgramEnds) {
    for (card::DemodInput station : {vsb_station(), qam_station(DemodModulation::Qam256),
                                     qam_station(DemodModulation::Qam64)}) {
        Receive(station);
        Start(NXT_MODE_AUTO);
        ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
        hk::clear_debug_log();
        Start(NXT_MODE_DIRECT);
        EXPECT_EQ(CountMessage("NxtOnChannelLock()"), 1)
            << card::demod_modulation_name(station.modulation);
        hk::clear_debug_log();
    }
}

TEST_F(ChipLockTest, AStationCloseToItsThresholdTakesLongerToLock) {
    const double threshold = chip_->settings().vsb_threshold_db;
    struct Case {
        double margin_db;
        hk::VirtualTime lock_after; // from the soft reset; 0: when the program ends
    } cases[] = {
        {10.0, 0},
        {1.5, 115 * hk::kMillisecond}, // 15 ms and half the 200 ms extra
        {0.3, 195 * hk::kMillisecond}, // 15 ms and nine tenths of it
    };
    for (const Case& c : cases) {
        Receive(vsb_station(threshold + c.margin_db));
        staticReStart(&ext_, 0x24, 0x89, 0xEB, 0);
        const hk::VirtualTime released = LastSoftRelease();
        hk::VirtualTime first_lock = -1;
        for (int poll = 0; poll < 400 && first_lock < 0; ++poll) {
            if (NxtIsLocked(&ext_))
                first_lock = hk::now();
            else
                Wait(hk::kMillisecond);
        }
        ASSERT_GE(first_lock, 0) << c.margin_db;
        if (c.lock_after == 0) {
            EXPECT_LT(first_lock - released, 30 * hk::kMillisecond) << "program plus first poll";
        } else {
            EXPECT_GE(first_lock - released, c.lock_after) << c.margin_db;
            EXPECT_LT(first_lock - released, c.lock_after + 2 * hk::kMillisecond) << c.margin_db;
        }
    }
}

// The chip is told the signal at every access; the lock time it shows is the
// one for the signal to noise it is given now, however often that changes.
TEST_F(ChipLockTest, TheLockTimeShownFollowsTheSignalToNoiseAsItChanges) {
    const double threshold = chip_->settings().vsb_threshold_db;
    Receive(vsb_station(threshold + 1.5));
    staticReStart(&ext_, 0x24, 0x89, 0xEB, 0);
    const card::DemodStatus first = chip_->status();
    ASSERT_TRUE(first.verdict.lock_at && first.run_at);
    // 15 ms and half the 200 ms extra, from when the signal was first good.
    const hk::VirtualTime good_since = *first.verdict.lock_at - 115 * hk::kMillisecond;
    ASSERT_GE(good_since, LastSoftRelease());
    struct Step {
        double margin_db;
        hk::VirtualTime lock_after; // from when the signal became good
    } steps[] = {
        {0.3, 195 * hk::kMillisecond}, {0.3, 195 * hk::kMillisecond}, {1.5, 115 * hk::kMillisecond},
        {10.0, 15 * hk::kMillisecond}, {0.3, 195 * hk::kMillisecond},
    };
    for (const Step& step : steps) {
        Receive(vsb_station(threshold + step.margin_db));
        EXPECT_EQ(chip_->status().verdict.lock_at,
                  std::max(good_since + step.lock_after, *first.run_at))
            << step.margin_db;
    }
}

TEST_F(ChipLockTest, AMarginalStationFailsTheQuickRestartButPassesTheVote) {
    Receive(vsb_station(chip_->settings().vsb_threshold_db + 0.5));
    Start(NXT_MODE_TERR);
    EXPECT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    hk::clear_debug_log();
    Start(NXT_MODE_DIRECT);
    EXPECT_EQ(CountMessage("NxtOnChannelLoss()"), 1);
}

} // namespace
} // namespace demodchiptest
