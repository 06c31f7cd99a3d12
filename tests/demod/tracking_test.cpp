// Tracking: the 8VSB loop's equalizer adjustment, error score and lock
// handling, the QAM loops, and how each loop ends.
#include "tests/demod/demod_fixture.h"

#include <algorithm>
#include <ostream>

namespace demodtest {
namespace {

class TrackingTest : public DemodTest {
  protected:
    void SetUp() override {
        DemodTest::SetUp();
        SetUpLibrary();
    }

    // Quality samples read from registers 0x5A-0x5B, raw values in order; the
    // last one repeats.
    void ScriptRawQuality(std::vector<int> raws) {
        auto next = std::make_shared<size_t>(0);
        auto current = std::make_shared<int>(0);
        chip().readers[0x5A] = [raws, next, current] {
            *current = raws[std::min(*next, raws.size() - 1)];
            (*next)++;
            return std::uint8_t(*current >> 8);
        };
        chip().readers[0x5B] = [current] { return std::uint8_t(*current & 0xFF); };
    }

    // Error counts: every poll the same; a stop after `stopAfter` polls.
    void ScriptErrors(std::uint8_t count, int stopAfter = 1000) {
        ScriptErrorSequence({count}, stopAfter);
    }

    // Error counts poll by poll, the last one repeating.
    void ScriptErrorSequence(std::vector<std::uint8_t> counts, int stopAfter = 1000) {
        chip().readers[0xD4] = [counts, stopAfter] {
            // The first read is trackVSB's discarded one.
            int polls = int(reads_of(0xD4).size());
            if (polls >= stopAfter)
                NxtStop();
            return counts[std::min(size_t(std::max(polls - 1, 0)), counts.size() - 1)];
        };
    }

    // Polls made by the status bit loop (the error count read at entry left out).
    int vsb_polls() { return int(reads_of(0xD4).size()) - 1; }

    NxtChannel channel = {MOD_FORMAT_8VSB, 0x2249, 0, 0, 0, 0};
};

struct ScoreCase {
    std::vector<std::uint8_t> errors; // poll by poll, the last one repeating
    int lossOnPoll;                   // 0: never lost (the test stops the loop after 12 polls)
};

void PrintTo(const ScoreCase& c, std::ostream* os) {
    for (std::uint8_t e : c.errors)
        *os << int(e) << ' ';
}

class ErrorScoreTest : public TrackingTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(ErrorScoreTest, DeclaresTheLossWhenTheScoreExceedsFive) {
    const ScoreCase& c = GetParam();
    ScriptVsbLock(true);
    ScriptRawQuality({0x7FFF}); // poor quality: no adjustment
    ScriptErrorSequence(c.errors, c.lossOnPoll ? 1000 : 12);

    trackVSB(ext, &channel);

    EXPECT_EQ(vsb_polls(), c.lossOnPoll ? c.lossOnPoll : 12);
    EXPECT_EQ(count_lines("Signal is Not Locked"), c.lossOnPoll ? 1 : 0);
    EXPECT_EQ(count_lines("NxtOnChannelLoss()"), c.lossOnPoll ? 1 : 0);
    EXPECT_EQ(count_lines("NxtOnChannelLock()"), 0);
    EXPECT_EQ(messages().back(), "Exiting status bit tracking loop");
    EXPECT_EQ(NxtContext.stopRequest, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ErrorScoreTest,
    ::testing::Values(ScoreCase{{60}, 6}, ScoreCase{{51}, 6}, ScoreCase{{250}, 6},
                      ScoreCase{{251}, 3}, ScoreCase{{255}, 3}, ScoreCase{{50}, 0},
                      ScoreCase{{0}, 0},
                      // Down by one per quiet poll, never below 0: 1 0 0 0 1 2 3 4 5 6.
                      ScoreCase{{60, 0, 0, 0, 60}, 10}));

TEST_F(TrackingTest, PollsAtTheTrackingPeriod) {
    ScriptVsbLock(true);
    ScriptRawQuality({0x7FFF});
    ScriptErrors(60);
    NxtContext.trackingTimeMs = 300;

    trackVSB(ext, &channel);

    // 8 quality samples 50 ms apart, then one pause of the period before each poll.
    std::vector<Event> delays = events_of(EventKind::Delay);
    ASSERT_EQ(delays.size(), 8u + 6u);
    for (size_t i = 0; i < 8; i++)
        EXPECT_EQ(delays[i].interval, -50 * hk::kMillisecond);
    for (size_t i = 8; i < delays.size(); i++)
        EXPECT_EQ(delays[i].interval, -300 * hk::kMillisecond);
    // Each poll: error latch and count, then the lock query.
    std::vector<std::string> trace = access_trace();
    std::vector<std::string> lastPoll(trace.end() - 4, trace.end());
    EXPECT_EQ(lastPoll, (std::vector<std::string>{"W D0: 00", "R D4: 3C", "R 01: 13", "R 5E: 08"}));
}

TEST_F(TrackingTest, LockClearOnTheFirstPollEndsTheLoop) {
    ScriptVsbLock(false);
    ScriptRawQuality({0});
    ScriptErrors(0);

    trackVSB(ext, &channel);

    EXPECT_EQ(vsb_polls(), 1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"trackVSB()", "In status bit tracking loop",
                                        "Signal is Not Locked", "NxtOnChannelLoss()", "NxtStop()",
                                        "Exiting status bit tracking loop"}));
    EXPECT_EQ(NxtContext.stopRequest, 0);
}

TEST_F(TrackingTest, StopRequestOnEntryStillSamplesQualityButNeverPolls) {
    ScriptVsbLock(true);
    ScriptRawQuality({0});
    ScriptErrors(0);
    NxtStop();
    hk::clear_debug_log();
    hk::VirtualTime start = hk::now();

    trackVSB(ext, &channel);

    EXPECT_EQ(vsb_polls(), 0);
    EXPECT_EQ(reads_of(0x5A).size(), 8u);
    EXPECT_EQ(hk::now() - start, 400 * hk::kMillisecond);
    EXPECT_EQ(messages(), (std::vector<std::string>{"trackVSB()", "In status bit tracking loop",
                                                    "Exiting status bit tracking loop"}));
    EXPECT_EQ(NxtContext.stopRequest, 0);
    // The perfect quality still adjusted the word.
    EXPECT_EQ(channel.eqWord, 0x2252u);
}

struct AdjustCase {
    const char* name;
    std::vector<int> raws; // raw quality of the 8 samples
    std::uint8_t r40;
    ULONG eqWordBefore;
    bool adjusted;
    ULONG eqWordAfter;
};

class EqualizerAdjustTest : public TrackingTest,
                            public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(EqualizerAdjustTest, RaisesTheLowFieldsOnlyAboveTheQualitySum) {
    const AdjustCase& c = GetParam();
    ScriptVsbLock(true);
    ScriptRawQuality(c.raws);
    ScriptErrors(0, 0);
    chip().regs[0x40] = c.r40;
    channel.eqWord = c.eqWordBefore;

    trackVSB(ext, &channel);

    EXPECT_EQ(channel.eqWord, c.eqWordAfter);
    std::vector<std::string> writes;
    for (const std::string& line : access_trace())
        if (line[0] == 'W' && line.substr(2, 2) != "57" && line.substr(2, 2) != "D0")
            writes.push_back(line);
    if (!c.adjusted) {
        EXPECT_TRUE(writes.empty());
        return;
    }
    char reg42[32];
    std::snprintf(reg42, sizeof(reg42), "W 42: %02X %02X", unsigned(c.eqWordAfter >> 8),
                  unsigned(c.eqWordAfter & 0xFF));
    char reg40[16];
    std::snprintf(reg40, sizeof(reg40), "W 40: %02X", unsigned(c.r40 | 0x80));
    EXPECT_EQ(writes, (std::vector<std::string>{"W 4C: 00 80", reg42, reg40}));
}

// q = 0x7FFF - raw; the sum of the 8 values q >> 3. raw 1023 gives 3968 each
// (sum 31744), raw 1031 gives 3967.
const std::vector<int> kSum31744(8, 1023);
const std::vector<int> kSum31743 = {1023, 1023, 1023, 1023, 1023, 1023, 1023, 1031};

INSTANTIATE_TEST_SUITE_P(
    Quality, EqualizerAdjustTest,
    ::testing::Values(
        AdjustCase{"Sum31743", kSum31743, 0x02, 0x2249, false, 0x2249},
        AdjustCase{"Sum31744", kSum31744, 0x02, 0x2249, true, 0x225B},
        AdjustCase{"MThree", kSum31744, 0x6A, 0x2249, true, 0x225B},
        AdjustCase{"MTwo", kSum31744, 0x00, 0x2249, true, 0x2252},
        AdjustCase{"FieldsAlreadyHigh", kSum31744, 0x02, 0x3924, true, 0x3924},
        AdjustCase{"OneFieldLow", kSum31744, 0x02, 0x3921, true, 0x3923},
        AdjustCase{"HighLowByte", kSum31744, 0x02, 0x22C9, true, 0x22DB},
        // Quality 0x7FFF - 0xFFFF: a negative sample lowers the sum.
        AdjustCase{"NegativeSample", {0, 0, 0, 0, 0, 0, 0, 0xFFFF}, 0x02, 0x2249, false, 0x2249}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingTest, QualityOfAnUnlockedChannelNeverAdjusts) {
    ScriptVsbLock(false);
    ScriptRawQuality({0});
    ScriptErrors(0);
    trackVSB(ext, &channel);
    EXPECT_TRUE(writes_to(0x42).empty());
    EXPECT_EQ(channel.eqWord, 0x2249u);
}

TEST_F(TrackingTest, Qam64SwitchesRegister40AndThe4CWordByQuality) {
    // Locked until 350 ms into the loop; quality alternates around 32720.
    hk::VirtualTime start = hk::now();
    chip().regs[0x01] = 0x00;
    chip().readers[0xB1] = [start] {
        return std::uint8_t(hk::now() - start < 350 * hk::kMillisecond ? 0x02 : 0x00);
    };
    ScriptRawQuality({40, 60, 40, 60, 40});
    chip().regs[0x40] = 0x4B;
    channel.modFormat = MOD_FORMAT_QAM64;

    trackQAM64(ext, &channel);

    std::vector<std::string> r40;
    for (const Event& e : writes_to(0x40))
        r40.push_back(hex_bytes(e.bytes));
    // Above 32720: bit 4 and 5 clear; otherwise bit 4 set; bit 7 always set.
    // The fifth poll finds the channel unlocked, so its quality is 0.
    EXPECT_EQ(r40, (std::vector<std::string>{"CB", "DB", "CB", "DB", "DB"}));
    std::vector<std::string> r4C;
    for (const Event& e : writes_to(0x4C))
        r4C.push_back(hex_bytes(e.bytes));
    EXPECT_EQ(r4C, (std::vector<std::string>{"01 00", "00 80", "01 00", "00 80", "00 80"}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"NxtOnChannelLoss()", "NxtStop()"}));
    EXPECT_EQ(NxtContext.stopRequest, 0);
    // Five polls 100 ms apart; the loss is noticed after the pause that follows it.
    EXPECT_EQ(hk::now() - start, 500 * hk::kMillisecond);
}

TEST_F(TrackingTest, Qam256PollsTheLockEvery100ms) {
    hk::VirtualTime start = hk::now();
    chip().regs[0x01] = 0x01;
    chip().readers[0xB1] = [start] {
        return std::uint8_t(hk::now() - start < 250 * hk::kMillisecond ? 0x02 : 0x00);
    };
    channel.modFormat = MOD_FORMAT_QAM256;

    trackQAM256(ext, &channel);

    EXPECT_EQ(reads_of(0xB1).size(), 4u);
    EXPECT_TRUE(events_of(EventKind::Write).empty());
    EXPECT_EQ(messages(), (std::vector<std::string>{"NxtOnChannelLoss()", "NxtStop()"}));
    EXPECT_EQ(NxtContext.stopRequest, 0);
    EXPECT_EQ(hk::now() - start, 400 * hk::kMillisecond);
}

struct Qam64Case {
    const char* name;
    std::uint8_t r40;      // read on entry
    std::vector<int> raws; // raw quality of the locked polls; the next poll is unlocked
    std::vector<std::string> r40Writes;
    std::vector<std::string> r4CWrites;
};

class Qam64QualityTest : public TrackingTest, public ::testing::WithParamInterface<Qam64Case> {};

TEST_P(Qam64QualityTest, SwitchesOnlyAbove32720) {
    const Qam64Case& c = GetParam();
    const hk::VirtualTime start = hk::now();
    const hk::VirtualTime lockedFor = hk::VirtualTime(c.raws.size()) * 100 * hk::kMillisecond;
    chip().regs[0x01] = 0x00;
    chip().readers[0xB1] = [start, lockedFor] {
        return std::uint8_t(hk::now() - start < lockedFor ? 0x02 : 0x00);
    };
    ScriptRawQuality(c.raws);
    chip().regs[0x40] = c.r40;

    trackQAM64(ext, &channel);

    std::vector<std::string> r40;
    for (const Event& e : writes_to(0x40))
        r40.push_back(hex_bytes(e.bytes));
    EXPECT_EQ(r40, c.r40Writes);
    std::vector<std::string> r4C;
    for (const Event& e : writes_to(0x4C))
        r4C.push_back(hex_bytes(e.bytes));
    EXPECT_EQ(r4C, c.r4CWrites);
}

// Raw 46 is quality 32721, raw 47 is 32720. Above: bits 4 and 5 cleared, bit
// 7 set; otherwise bit 5 cleared, bits 7 and 4 set; the rest as read on entry.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, Qam64QualityTest,
    ::testing::Values(
        Qam64Case{"AboveThenAt", 0x3A, {46, 47}, {"8A", "9A", "9A"}, {"01 00", "00 80", "00 80"}},
        Qam64Case{"AtFirst", 0x6A, {47}, {"DA", "DA"}, {"00 80", "00 80"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoopCase {
    const char* name;
    ULONG format;
    std::uint8_t reg01;              // the mode the chip reports
    std::vector<std::uint8_t> reads; // registers read, in order, until the loss
    std::vector<std::uint8_t> writes;
};

class ActiveTrackingLoopTest : public TrackingTest,
                               public ::testing::WithParamInterface<LoopCase> {};

TEST_P(ActiveTrackingLoopTest, RunsTheLoopOfTheFormatUntilTheLoss) {
    const LoopCase& c = GetParam();
    // The channel is lost at the first look.
    chip().regs[0x01] = c.reg01;
    chip().regs[0x5E] = 0x00;
    chip().regs[0xB1] = 0x00;
    channel.modFormat = c.format;

    ActiveTracking(ext, &channel);

    std::vector<std::uint8_t> reads;
    for (const Event& e : events_of(EventKind::Read))
        reads.push_back(e.reg);
    std::vector<std::uint8_t> writes;
    for (const Event& e : events_of(EventKind::Write))
        writes.push_back(e.reg);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(count_lines("trackVSB()"), c.format == MOD_FORMAT_8VSB ? 1 : 0);
    EXPECT_EQ(count_lines("NxtOnChannelLoss()"), 1);
    EXPECT_EQ(NxtContext.stopRequest, 0);
}

// 64-QAM: register 0x40, then per poll the quality (latch, 0x5A-0x5B, lock)
// and the lock; 256-QAM: the lock only; 8VSB: register 0x40, eight quality
// samples, the discarded error count, then the error count and lock per poll.
INSTANTIATE_TEST_SUITE_P(
    Formats, ActiveTrackingLoopTest,
    ::testing::Values(LoopCase{"Qam64",
                               MOD_FORMAT_QAM64,
                               0x00,
                               {0x40, 0x5A, 0x01, 0xB1, 0x01, 0xB1},
                               {0x57, 0x4C, 0x40}},
                      LoopCase{"Qam256", MOD_FORMAT_QAM256, 0x01, {0x01, 0xB1}, {}},
                      LoopCase{"Vsb",
                               MOD_FORMAT_8VSB,
                               0x13,
                               {0x40, 0x5A, 0x01, 0x5E, 0x5A, 0x01, 0x5E, 0x5A, 0x01, 0x5E,
                                0x5A, 0x01, 0x5E, 0x5A, 0x01, 0x5E, 0x5A, 0x01, 0x5E, 0x5A,
                                0x01, 0x5E, 0x5A, 0x01, 0x5E, 0xD4, 0xD4, 0x01, 0x5E},
                               {0x57, 0x57, 0x57, 0x57, 0x57, 0x57, 0x57, 0x57, 0xD0, 0xD0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingTest, ActiveTrackingPicksTheLoopByFormat) {
    NxtStop();
    hk::clear_debug_log();
    for (ULONG format :
         {ULONG(MOD_FORMAT_QAM64), ULONG(MOD_FORMAT_QAM256), ULONG(MOD_FORMAT_8VSB)}) {
        NxtStop();
        channel.modFormat = format;
        ActiveTracking(ext, &channel);
        EXPECT_EQ(NxtContext.stopRequest, 0) << "format " << format;
    }
    EXPECT_EQ(count_lines("trackVSB()"), 1);
}

TEST_F(TrackingTest, ActiveTrackingWithAnInvalidFormatLeavesTheStopRequestPending) {
    NxtStop();
    hk::clear_debug_log();
    channel.modFormat = 2;
    hk::VirtualTime start = hk::now();
    ActiveTracking(ext, &channel);
    EXPECT_EQ(messages(), std::vector<std::string>{"ActiveTracking()"});
    EXPECT_EQ(NxtContext.stopRequest, 1);
    EXPECT_TRUE(chip().events().empty());
    EXPECT_EQ(hk::now(), start);
}

} // namespace
} // namespace demodtest
