// The equalizer taps the chip reports, read by the library's readTaps and
// judged by its measure: the main path near 43 and 44, echoes at their
// delays, moving echoes that never look the same twice.
#include "tests/card_demod/demod_chip_fixture.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace demodchiptest {
namespace {

constexpr double kTapsPerUs = 10.762238;

// An echo whose tap lands at `position`.
card::DemodEcho echo_at(int position, double amplitude, bool moving = false) {
    card::DemodEcho echo;
    echo.delay_us = (position - 44) / kTapsPerUs;
    echo.amplitude = amplitude;
    echo.moving = moving;
    return echo;
}

card::DemodInput with_echoes(std::vector<card::DemodEcho> echoes, double snr_db = 40.0) {
    card::DemodInput input = vsb_station(snr_db);
    input.echoes = std::move(echoes);
    return input;
}

class ChipTapsTest : public DemodChipTest {
  protected:
    void SetUp() override {
        DemodChipTest::SetUp();
        SetUpLibrary();
    }

    // One snapshot of the whole tap line as readTaps fills it.
    std::vector<LONG> Snapshot() {
        std::fill(std::begin(NxtContext.tapsA), std::end(NxtContext.tapsA), 0);
        readTaps(&ext_, NxtContext.tapsA, 0, 527);
        return std::vector<LONG>(std::begin(NxtContext.tapsA), std::end(NxtContext.tapsA));
    }
};

TEST_F(ChipTapsTest, ACleanStationMeasuresAsAllZero) {
    Receive(with_echoes({}));
    Start(NXT_MODE_TERR);
    ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    EXPECT_EQ(channel_.eqWord, 0x2249u);
    EXPECT_EQ(channel_.tapsStrong, 0);
    EXPECT_EQ(channel_.tapsMoving, 0);
}

TEST_F(ChipTapsTest, MovingEchoesInEverySegmentMeasureAsAllMoving) {
    Receive(with_echoes({echo_at(20, 0.6, true), echo_at(120, 0.4, true), echo_at(220, 0.4, true),
                         echo_at(330, 0.4, true), echo_at(460, 0.4, true)},
                        30.0));
    Start(NXT_MODE_TERR);
    ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    EXPECT_EQ(channel_.eqWord, 0x3924u);
    EXPECT_EQ(channel_.tapsMoving, 1);
}

struct StrengthCase {
    const char* name;
    std::vector<card::DemodEcho> echoes;
    ULONG eq_word;
    UCHAR strong;
};

void PrintTo(const StrengthCase& c, std::ostream* os) {
    *os << c.name;
}

class StrengthTest : public ChipTapsTest, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(StrengthTest, StaticEchoesAreClassedByTheirStrength) {
    Receive(with_echoes(GetParam().echoes));
    Start(NXT_MODE_TERR);
    ASSERT_EQ(CountMessage("NxtOnChannelLock()"), 1);
    EXPECT_EQ(channel_.eqWord, GetParam().eq_word);
    EXPECT_EQ(channel_.tapsStrong, GetParam().strong);
    EXPECT_EQ(channel_.tapsMoving, 0);
}

const StrengthCase kStrengths[] = {
    // Segment 3 (176-271): weak below 80, strong from 650.
    {"WeakInSegment3", {echo_at(220, 0.2)}, 0x2289, 0},
    {"StrongInSegment3", {echo_at(220, 0.8)}, 0x22C9, 1},
    // Segment 1 (48-75) counts toward the code of segment 2.
    {"StrongInSegment1", {echo_at(60, 1.0)}, 0x2649, 1},
    // Segment 0 (0-47, the main path left out) only sets the strong flag.
    {"StrongPreEcho", {echo_at(20, 1.0)}, 0x2249, 1},
    {"Segment5", {echo_at(460, 0.2)}, 0x224A, 0},
};

INSTANTIATE_TEST_SUITE_P(Echoes, StrengthTest, ::testing::ValuesIn(kStrengths),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
    const char* name;
    std::function<void(TunerDeviceExtension*)> program;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class LayoutTest : public ChipTapsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, EchoesSitAtTheirDelaysInEitherTapLayout) {
    const std::vector<int> positions = {30, 100, 200, 300, 450, 527};
    std::vector<card::DemodEcho> echoes;
    for (int p : positions)
        echoes.push_back(echo_at(p, 0.25));
    Receive(with_echoes(echoes));
    GetParam().program(&ext_);

    const std::vector<LONG> taps = Snapshot();
    EXPECT_EQ(taps[43], 512);
    EXPECT_EQ(taps[44], 1024);
    for (int p : positions)
        EXPECT_NEAR(taps[p], 256, 1) << "position " << p;
    for (int i = 0; i < 528; ++i) {
        const bool expected = i == 43 || i == 44 ||
                              std::find(positions.begin(), positions.end(), i) != positions.end();
        if (!expected) {
            EXPECT_EQ(taps[i], 0) << "position " << i;
        }
    }
}

const LayoutCase kLayouts[] = {
    // The equalizer restart sets the shifted layout (register 0x44 bit 4), the static one not.
    {"Shifted", [](TunerDeviceExtension* e) { EqualReStart(e, 0x24, 0xDB, 0xE9, 0, 1, 0); }},
    {"Plain", [](TunerDeviceExtension* e) { staticReStart(e, 0x24, 0x89, 0xEB, 0); }},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The station changes under a running equalizer, between two readings of
// the taps: each reading shows the echoes there are at its time.
TEST_F(ChipTapsTest, EachReadingShowsTheEchoesOfItsTime) {
    const std::vector<std::vector<int>> steps = {
        {200}, {300}, {300, 460}, {30, 100, 200, 300, 450, 527}, {}, {120}};
    Receive(with_echoes({echo_at(200, 0.25)}));
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    for (const std::vector<int>& positions : steps) {
        std::vector<card::DemodEcho> echoes;
        for (int p : positions)
            echoes.push_back(echo_at(p, 0.25));
        Receive(with_echoes(echoes));
        const std::vector<LONG> taps = Snapshot();
        for (int i = 0; i < 528; ++i) {
            const bool echo = std::find(positions.begin(), positions.end(), i) != positions.end();
            const LONG expected = echo ? 256 : i == 43 ? 512 : i == 44 ? 1024 : 0;
            EXPECT_NEAR(taps[i], expected, echo ? 1 : 0)
                << "position " << i << " with " << positions.size() << " echoes";
        }
    }
}

TEST_F(ChipTapsTest, AMovingEchoNeverLooksTheSameTwice) {
    Receive(with_echoes({echo_at(200, 0.5, true), echo_at(300, 0.5)}));
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    std::vector<LONG> last = Snapshot();
    for (int look = 0; look < 10; ++look) {
        const std::vector<LONG> next = Snapshot();
        // The pair at 200 and 201 turns by a third to two thirds of a cycle:
        // it moves by at least sqrt(3) times its amplitude of 512.
        const LONG change = std::abs(last[200] - next[200]) + std::abs(last[201] - next[201]);
        EXPECT_GE(change, 880) << "look " << look;
        EXPECT_EQ(next[300], last[300]) << "the static echo stays put";
        last = next;
    }
}

TEST_F(ChipTapsTest, NoEightVsbProgramNoTaps) {
    Receive(with_echoes({echo_at(200, 0.5)}));
    go_QAM256(&ext_, &channel_);
    for (LONG value : Snapshot())
        EXPECT_EQ(value, 0);
}

TEST_F(ChipTapsTest, ANoisySignalShowsInTheIdleTaps) {
    Receive(with_echoes({}, 16.0));
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    const std::vector<LONG> taps = Snapshot();
    int nonzero = 0;
    for (int i = 0; i < 528; ++i)
        if (i != 43 && i != 44 && taps[i] != 0)
            ++nonzero;
    EXPECT_GT(nonzero, 20);
    // Noise, not echoes: the clean word still.
    Start(NXT_MODE_TERR);
    EXPECT_EQ(channel_.eqWord, 0x2249u);
}

} // namespace
} // namespace demodchiptest
