// Acquisition: the 8VSB search and its lock vote, the automatic search over
// the modulations, the direct restart from a stored record and go_8VSB's
// choice of restart program.
#include "tests/demod/demod_fixture.h"

namespace demodtest {
namespace {

class AcquisitionTest : public DemodTest {
  protected:
    void SetUp() override {
        DemodTest::SetUp();
        SetUpLibrary();
    }

    // Which restart programs ran, in order, by their messages and reset pulses.
    std::vector<std::string> restarts() {
        std::vector<std::string> names;
        for (const std::string& m : messages())
            if (m == "EqualReStart()" || m == "cochannelReStart()")
                names.push_back(m);
        return names;
    }

    // The lock vote's polls: reads of register 0x01 made by NxtIsLocked.
    size_t lock_polls() { return reads_of(0x01).size(); }

    NxtChannel channel = {};
};

TEST_F(AcquisitionTest, CleanChannelLocksOnTheFirstEqualizerRestart) {
    chip().readers[0x5E] = [] { return std::uint8_t(0x08); };
    channel = {MOD_FORMAT_QAM64, 0x1111, 1, 1, 0, 0};

    ConfigTerr(ext, &channel, 0);

    EXPECT_EQ(restarts(), std::vector<std::string>{"EqualReStart()"});
    EXPECT_EQ(channel.cochannel, 0);
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_8VSB);
    EXPECT_EQ(channel.eqWord, 0x2249u); // quiet taps
    std::vector<std::string> m = messages();
    EXPECT_EQ(m, (std::vector<std::string>{"ConfigTerr()", "genericAcquire()", "EqualReStart()",
                                           "measure()", "NxtOnChannelLock()"}));
    EXPECT_EQ(lock_polls(), 50u);
}

TEST_F(AcquisitionTest, EmptyChannelMakesThreeAttemptsAndReportsTheLoss) {
    chip().readers[0x5E] = [] { return std::uint8_t(0x00); };
    channel = {MOD_FORMAT_QAM64, 0x1234, 1, 1, 0, 0};
    hk::VirtualTime start = hk::now();

    ConfigTerr(ext, &channel, 1);

    EXPECT_EQ(restarts(),
              (std::vector<std::string>{"EqualReStart()", "cochannelReStart()", "EqualReStart()"}));
    EXPECT_EQ(channel.cochannel, 0);
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_QAM64);
    EXPECT_EQ(channel.eqWord, 0x1234u);
    EXPECT_EQ(channel.tapsMoving, 0);
    EXPECT_EQ(channel.tapsStrong, 0);
    EXPECT_EQ(channel.loadCoefTable, 1);
    EXPECT_EQ(count_lines("genericAcquire failed"), 1);
    EXPECT_EQ(messages().back(), "NxtStop()");
    EXPECT_EQ(count_lines("NxtOnChannelLoss()"), 1);
    EXPECT_EQ(count_lines("measure()"), 0);
    EXPECT_EQ(NxtContext.stopRequest, 1);
    EXPECT_EQ(lock_polls(), 150u);
    // Three votes of 50 x 24 ms plus the programs' pauses (30 + 15 + 30 ms).
    EXPECT_EQ(hk::now() - start, (3 * 1200 + 75) * hk::kMillisecond);
}

TEST_F(AcquisitionTest, StopRequestBeforeTheSearchAllowsOneAttempt) {
    chip().readers[0x5E] = [] { return std::uint8_t(0x00); };
    NxtStop();
    channel.cochannel = 1;

    EXPECT_EQ(genericAcquire(ext, &channel), 0);

    EXPECT_EQ(restarts(), std::vector<std::string>{"EqualReStart()"});
    EXPECT_EQ(lock_polls(), 50u);
}

TEST_F(AcquisitionTest, EqualizerRestartsOfTheSearchCarryTheTableFlag) {
    chip().readers[0x5E] = [] { return std::uint8_t(0x00); };
    ConfigTerr(ext, &channel, 1);
    // Two equalizer restarts load coefTable; the co-channel one writes its own set.
    int tables = 0;
    for (const Event& e : writes_to(0x08))
        tables += e.bytes.size() == 16;
    EXPECT_EQ(tables, 2);
    EXPECT_EQ(writes_to(0x47).size(), 3u); // every search restart has setup set
}

struct VoteCase {
    int lockedPolls; // the first n polls say locked
    BOOLEAN result;
};

class LockVoteTest : public DemodTest, public ::testing::WithParamInterface<VoteCase> {};

TEST_P(LockVoteTest, NeedsTwentyFiveOfFiftyPolls) {
    SetUpLibrary();
    chip().regs[0x01] = 0x13;
    int n = GetParam().lockedPolls;
    chip().readers[0x5E] = [n] {
        return std::uint8_t(int(reads_of(0x5E).size()) < n ? 0x04 : 0x00);
    };
    hk::VirtualTime start = hk::now();

    EXPECT_EQ(checkLock(ext), GetParam().result);

    EXPECT_EQ(reads_of(0x5E).size(), 50u);
    EXPECT_EQ(hk::now() - start, 1200 * hk::kMillisecond);
    // Each poll follows its own 24 ms pause.
    std::vector<Event> delays = events_of(EventKind::Delay);
    ASSERT_EQ(delays.size(), 50u);
    for (const Event& d : delays)
        EXPECT_EQ(d.interval, -24 * hk::kMillisecond);
}

INSTANTIATE_TEST_SUITE_P(Votes, LockVoteTest,
                         ::testing::Values(VoteCase{0, 0}, VoteCase{24, 0}, VoteCase{25, 1},
                                           VoteCase{50, 1}));

TEST_F(AcquisitionTest, AutoOnA256QamChannelRunsOnlyThe256QamProgram) {
    // Register 0xB1 reports lock only while the 256-QAM program runs.
    chip().readers[0xB1] = [] { return std::uint8_t(chip().regs[0x01] == 0x01 ? 0x02 : 0x00); };
    channel = {MOD_FORMAT_8VSB, 0x2249, 1, 1, 0, 0};

    ConfigAuto(ext, &channel);

    std::vector<Event> modes = writes_to(0x01);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(hex_bytes(modes[0].bytes), "01");
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_QAM256);
    EXPECT_EQ(channel.tapsStrong, 0);
    EXPECT_EQ(channel.tapsMoving, 0);
    EXPECT_EQ(channel.cochannel, 1);
    EXPECT_EQ(channel.eqWord, 0x2249u);
    EXPECT_EQ(messages(), std::vector<std::string>{"NxtOnChannelLock()"});
    // The lock is asked 50 ms after the program's last write.
    std::vector<Event> events = chip().events();
    auto last_write = std::find_if(events.rbegin(), events.rend(),
                                   [](const Event& e) { return e.kind == EventKind::Write; });
    EXPECT_EQ(reads_of(0x01).at(0).time - last_write->time, 50 * hk::kMillisecond);
}

TEST_F(AcquisitionTest, AutoOnA64QamChannelStopsAfterThe64QamProgram) {
    chip().readers[0xB1] = [] { return std::uint8_t(chip().regs[0x01] == 0x00 ? 0x02 : 0x00); };
    ConfigAuto(ext, &channel);
    std::vector<Event> modes = writes_to(0x01);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(hex_bytes(modes[1].bytes), "00");
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_QAM64);
    EXPECT_EQ(messages(), std::vector<std::string>{"NxtOnChannelLock()"});
}

TEST_F(AcquisitionTest, AutoOnADeadChannelTriesBothQamProgramsThenTheFullSearch) {
    chip().readers[0xB1] = [] { return std::uint8_t(0x00); };
    chip().readers[0x5E] = [] { return std::uint8_t(0x00); };
    channel = {MOD_FORMAT_QAM256, 0x1234, 0, 0, 0, 1};

    ConfigAuto(ext, &channel);

    std::vector<std::string> modes;
    for (const Event& e : writes_to(0x01))
        modes.push_back(hex_bytes(e.bytes));
    EXPECT_EQ(modes, (std::vector<std::string>{"01", "00", "13", "13", "13"}));
    EXPECT_EQ(restarts(),
              (std::vector<std::string>{"EqualReStart()", "cochannelReStart()", "EqualReStart()"}));
    EXPECT_EQ(count_lines("genericAcquire failed"), 0);
    EXPECT_EQ(count_lines("NxtOnChannelLoss()"), 1);
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_QAM256);
    EXPECT_EQ(channel.eqWord, 0x1234u);
    // loadCoefTable is left as it was: the equalizer restarts load the table.
    EXPECT_EQ(writes_to(0x08).front().bytes.size(), 16u);
}

TEST_F(AcquisitionTest, AutoOnAn8VsbChannelMeasuresAfterTheSearch) {
    chip().readers[0xB1] = [] { return std::uint8_t(0x00); };
    chip().readers[0x5E] = [] { return std::uint8_t(0x02); };
    ConfigAuto(ext, &channel);
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_8VSB);
    EXPECT_EQ(channel.eqWord, 0x2249u);
    EXPECT_EQ(restarts(), std::vector<std::string>{"EqualReStart()"});
    EXPECT_EQ(messages().back(), "NxtOnChannelLock()");
    EXPECT_EQ(count_lines("measure()"), 1);
}

struct DirectCase {
    ULONG modFormat;
    const char* reg01; // the mode the program writes, "" for no program
    const char* notice;
};

class DirectTuneTest : public DemodTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(DirectTuneTest, RunsTheStoredFormatsProgramThenAsksForLockAtOnce) {
    const DirectCase& c = GetParam();
    SetUpLibrary();
    chip().regs[0x01] = 0x13;
    chip().readers[0x5E] = [] { return std::uint8_t(0x00); };
    chip().readers[0xB1] = [] { return std::uint8_t(0x00); };
    NxtChannel channel = {c.modFormat, 0x2249, 0, 0, 0, 0};

    DirectTune(ext, &channel);

    std::vector<Event> modes = writes_to(0x01);
    if (*c.reg01 == '\0') {
        EXPECT_TRUE(modes.empty());
    } else {
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(hex_bytes(modes[0].bytes), c.reg01);
    }
    std::vector<std::string> m = messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], "DirectTune()");
    EXPECT_EQ(count_lines("Unknown modFormat value"), *c.notice ? 1 : 0);
    // The lock check follows the program without a pause, and reports the loss.
    std::vector<Event> events = chip().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::Read);
    if (*c.reg01 != '\0') {
        EXPECT_EQ(events.at(events.size() - 3).kind, EventKind::Write);
    }
    EXPECT_EQ(count_lines("NxtOnChannelLoss()"), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, DirectTuneTest,
                         ::testing::Values(DirectCase{MOD_FORMAT_QAM64, "00", ""},
                                           DirectCase{MOD_FORMAT_QAM256, "01", ""},
                                           DirectCase{MOD_FORMAT_8VSB, "13", ""},
                                           DirectCase{2, "", "yes"}, DirectCase{7, "", "yes"}));

TEST_F(AcquisitionTest, DirectTuneReportsALockedChannel) {
    ScriptQamLock(0x01, true);
    channel = {MOD_FORMAT_QAM256, 0, 0, 0, 1, 0};
    DirectTune(ext, &channel);
    EXPECT_EQ(messages().back(), "NxtOnChannelLock()");
}

struct Go8VsbCase {
    const char* name;
    UCHAR cochannel, tapsStrong, tapsMoving;
    const char* message; // restart message, "" for the silent ones
    const char* reg42;   // last equalizer word written
    const char* reg40;   // last value of register 0x40
    const char* reg51;
    bool movingSteps; // 0x4E written 00 01
};

class Go8VsbTest : public DemodTest, public ::testing::WithParamInterface<Go8VsbCase> {};

TEST_P(Go8VsbTest, ChoosesTheRestartFromTheMeasuredFlags) {
    const Go8VsbCase& c = GetParam();
    SetUpLibrary();
    NxtChannel channel = {MOD_FORMAT_8VSB, 0x225B, c.tapsStrong, c.tapsMoving, c.cochannel, 0};

    go_8VSB(ext, &channel);

    std::vector<std::string> m = messages();
    std::vector<std::string> expected = {"go_8VSB()"};
    if (*c.message)
        expected.push_back(c.message);
    EXPECT_EQ(m, expected);
    EXPECT_EQ(hex_bytes(writes_to(0x42).back().bytes), c.reg42);
    EXPECT_EQ(hex_bytes(writes_to(0x40).back().bytes), c.reg40);
    EXPECT_EQ(hex_bytes(writes_to(0x51).back().bytes), c.reg51);
    // No restart of a direct tune writes the search's set-up registers.
    EXPECT_TRUE(writes_to(0x47).empty());
    bool moving = false;
    for (const Event& e : writes_to(0x4E))
        moving |= hex_bytes(e.bytes) == "00 01";
    EXPECT_EQ(moving, c.movingSteps);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Go8VsbTest,
    ::testing::Values(
        // The co-channel flag wins over the tap flags.
        Go8VsbCase{"Cochannel", 1, 1, 1, "cochannelReStart()", "22 5B", "EB", "28", false},
        Go8VsbCase{"Strong", 0, 1, 0, "EqualReStart()", "22 5B", "E9", "2B", false},
        Go8VsbCase{"StrongMoving", 0, 1, 1, "EqualReStart()", "22 5B", "E9", "2B", true},
        Go8VsbCase{"Static", 0, 0, 0, "", "24 89", "EB", "28", false},
        Go8VsbCase{"Dynamic", 0, 0, 1, "", "3B 49", "EB", "2B", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace demodtest
