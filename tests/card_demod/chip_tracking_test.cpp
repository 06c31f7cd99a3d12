// The chip over time while the library tracks: a station that fades or goes
// away stops locking then, and a moving echo breaks the lock from time to
// time unless the equalizer word suits it.
#include "tests/card_demod/demod_chip_fixture.h"

#include <functional>

namespace demodchiptest {
namespace {

class ChipTrackingTest : public DemodChipTest {
  protected:
    void SetUp() override {
        DemodChipTest::SetUp();
        SetUpLibrary();
    }

    // The virtual time of the first message with this body, -1 if none.
    static hk::VirtualTime TimeOf(const std::string& body) {
        for (const hk::DebugRecord& r : hk::debug_records(hk::DebugRecordKind::Print))
            if (r.text == body + "\n")
                return r.time;
        return -1;
    }
};

struct FadeCase {
    const char* name;
    card::DemodInput after;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.name;
}

class FadeTest : public ChipTrackingTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, AStationThatGoesAtTimeTStopsLockingThen) {
    Start(NXT_MODE_TERR);
    ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    const hk::VirtualTime fade_at = hk::now() + 3 * hk::kSecond;
    ChangeAt(fade_at, GetParam().after);
    hk::clear_debug_log();

    Start(NXT_MODE_TRACK);
    EXPECT_EQ(CountMessage("Signal is Not Locked"), 1);
    const hk::VirtualTime lost = TimeOf("Signal is Not Locked");
    // Seen at the first poll after it went, one tracking period at most.
    EXPECT_GE(lost, fade_at);
    EXPECT_LE(lost, fade_at + 250 * hk::kMillisecond + 5 * hk::kMillisecond);
    EXPECT_FALSE(NxtIsLocked(&ext_));

    // And a new search finds nothing.
    hk::clear_debug_log();
    Start(NXT_MODE_TERR);
    EXPECT_EQ(CountMessage("genericAcquire failed"), 1);
}

card::DemodInput faded() {
    return vsb_station(10.0);
}

const FadeCase kFades[] = {
    {"FadesBelowThreshold", faded()},
    {"Disappears", no_station()},
};

INSTANTIATE_TEST_SUITE_P(Stations, FadeTest, ::testing::ValuesIn(kFades),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipTrackingTest, TheLockComesBackWhenTheStationDoes) {
    Start(NXT_MODE_TERR);
    const hk::VirtualTime gone = hk::now() + hk::kSecond;
    ChangeAt(gone, no_station());
    Wait(2 * hk::kSecond);
    EXPECT_FALSE(NxtIsLocked(&ext_));
    // Back again: the running program picks it up after its lock time.
    change_at_.reset();
    EXPECT_FALSE(NxtIsLocked(&ext_));
    Wait(20 * hk::kMillisecond);
    EXPECT_TRUE(NxtIsLocked(&ext_));
}

struct MotionCase {
    const char* name;
    std::function<void(TunerDeviceExtension*)> program;
    bool drops;
};

void PrintTo(const MotionCase& c, std::ostream* os) {
    *os << c.name;
}

class MotionTest : public ChipTrackingTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionTest, AMovingEchoDropsTheLockUnlessTheWordSuitsIt) {
    Receive(moving_echo_station());
    GetParam().program(&ext_);
    int polls = 0;
    const int locked = CountLockedPolls(12 * hk::kSecond, 50 * hk::kMillisecond, &polls);
    if (GetParam().drops) {
        // 400 ms of every 3 s: about one poll in eight is lost, in four bursts.
        EXPECT_LT(locked, polls - 20);
        EXPECT_GT(locked, polls - 40);
    } else {
        EXPECT_EQ(locked, polls);
    }
}

const MotionCase kMotion[] = {
    // The search's own restart, word 0x24DB: bits 12-13 are 2.
    {"SearchWord", [](TunerDeviceExtension* e) { EqualReStart(e, 0x24, 0xDB, 0xE9, 0, 1, 0); },
     true},
    {"StaticWord", [](TunerDeviceExtension* e) { staticReStart(e, 0x24, 0x89, 0xEB, 0); }, true},
    // The restart for moving taps, word 0x3B49.
    {"DynamicWord", [](TunerDeviceExtension* e) { dynamicReStart(e, 0x3B, 0x49, 0xEB, 0); }, false},
    // An equalizer restart with a measured word for moving taps.
    {"MeasuredWord", [](TunerDeviceExtension* e) { EqualReStart(e, 0x39, 0x24, 0xE9, 1, 0, 0); },
     false},
};

INSTANTIATE_TEST_SUITE_P(Words, MotionTest, ::testing::ValuesIn(kMotion),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChipTrackingTest, TrackingAMovingEchoUnderTheSearchWordLosesIt) {
    Receive(moving_echo_station());
    Start(NXT_MODE_TERR);
    ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    EXPECT_EQ(channel_.tapsMoving, 1);
    EXPECT_EQ(channel_.eqWord & 0x3000u, 0x3000u);

    hk::clear_debug_log();
    GuardTracking();
    const hk::VirtualTime began = hk::now();
    Start(NXT_MODE_TRACK);
    EXPECT_EQ(CountMessage("Signal is Not Locked"), 1);
    EXPECT_LT(hk::now() - began, 3 * hk::kSecond);
}

TEST_F(ChipTrackingTest, TheQuickRestartWithTheMeasuredWordHoldsAMovingEcho) {
    Receive(moving_echo_station());
    Start(NXT_MODE_TERR);
    ASSERT_EQ(channel_.tapsMoving, 1);
    ASSERT_EQ(channel_.tapsStrong, 0);
    hk::clear_debug_log();

    Start(NXT_MODE_DIRECT);
    EXPECT_EQ(CountMessage("go_8VSB()"), 1);
    EXPECT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    EXPECT_EQ(chip_->status().program, card::DemodProgram::Dynamic);
    int polls = 0;
    EXPECT_EQ(CountLockedPolls(12 * hk::kSecond, 50 * hk::kMillisecond, &polls), polls);
}

TEST_F(ChipTrackingTest, AVeryGoodStationGetsTheMeasuredWordFromTracking) {
    // Above about 27 dB trackVSB writes the channel's word back: from then on
    // the moving echo no longer breaks the lock, and tracking goes on.
    Receive(moving_echo_station(32.0));
    Start(NXT_MODE_TERR);
    ASSERT_EQ(channel_.eqWord & 0x3000u, 0x3000u);
    ChangeAt(hk::now() + 10 * hk::kSecond, no_station());
    hk::clear_debug_log();

    Start(NXT_MODE_TRACK);
    EXPECT_EQ(CountMessage("Signal is Not Locked"), 1);
    EXPECT_GE(TimeOf("Signal is Not Locked"), *change_at_);
    EXPECT_EQ(chip_->stored(0x42), (channel_.eqWord >> 8) & 0xFF);
    EXPECT_EQ(chip_->stored(0x43), channel_.eqWord & 0xFF);
}

} // namespace
} // namespace demodchiptest
