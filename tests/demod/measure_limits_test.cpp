// measure's classification of each tap segment at the edges of its limits:
// weak below 80, strong from its strong limit, moving from its moving limit;
// each pass's sums divided by three on their own, with the remainder lost.
#include "tests/demod/demod_fixture.h"

#include <array>
#include <ostream>

namespace demodtest {
namespace {

enum class Sum { Magnitude, Change };

struct LimitCase {
    int segment;
    Sum sum;
    int average; // what the three passes add up to, each truncated
    ULONG eqWord;
    LONG tapsStrong;
    LONG tapsMoving;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << "segment " << c.segment << (c.sum == Sum::Magnitude ? " magnitude " : " change ")
        << c.average;
}

// The one tap that carries a segment's sums: the read index and the position
// the chip reports for it (group 1 unscaled, the others at base + position,
// 1.5 times the value): taps 47, 48, 76, 176, 272 and 527, each segment's
// first or last.
struct SegmentTap {
    std::uint8_t index;
    std::uint8_t pos;
    bool scaled;
};
constexpr std::array<SegmentTap, 6> kTaps = {{
    {0x00, 47, false},
    {0x40, 0, true},
    {0x41, 28, true},
    {0x60, 0, true},
    {0x70, 0, true},
    {0x78, 127, true},
}};

// The position every other read reports, with value 0: out of the way of the
// segment taps (0, 175, 271, 399, 400).
std::uint8_t idle_pos(std::uint8_t index) {
    if (index < 0x40 || index >= 0x78)
        return 0;
    if (index < 0x60)
        return 127;
    if (index < 0x70)
        return 95;
    return 127;
}

// The raw 12-bit value whose stored form is `stored` (1.5 times, rounded down,
// in the scaled groups: only values of the form 3q and 3q + 1 exist there).
int raw_value(int stored, bool scaled) {
    if (!scaled)
        return stored;
    EXPECT_NE(stored % 3, 2) << stored << " cannot come out of a scaled group";
    return stored % 3 == 0 ? 2 * stored / 3 : (2 * stored + 1) / 3;
}

TapAnswer limit_tap(std::uint8_t pos, int value) {
    return {pos, std::uint8_t((value >> 8) & 0x0F), std::uint8_t(value & 0xFF)};
}

class MeasureLimitTest : public DemodTest, public ::testing::WithParamInterface<LimitCase> {
  protected:
    void SetUp() override {
        DemodTest::SetUp();
        SetUpLibrary();
    }
};

TEST_P(MeasureLimitTest, ClassifiesTheSegmentAtTheEdgeOfItsLimit) {
    const LimitCase& c = GetParam();
    // Per pass 3q + 1, so that every pass loses 1 to its division: the three
    // quotients add up to the average, and the sums themselves to more.
    const int q = c.average / 3;
    const std::array<int, 3> perPass = {3 * q + 1, 3 * q + 1, 3 * (c.average - 2 * q) + 1};
    const SegmentTap target = kTaps[c.segment];
    const Sum sum = c.sum;
    chip().taps = [perPass, target, sum](int snapshot, std::uint8_t index) {
        if (index != target.index)
            return limit_tap(idle_pos(index), 0);
        const int pass = snapshot / 2;
        const bool first = snapshot % 2 == 0;
        // A magnitude is the first snapshot's value, held still; a change the
        // difference from a first snapshot of 0.
        const int stored = sum == Sum::Magnitude ? perPass[pass] : (first ? 0 : perPass[pass]);
        return limit_tap(target.pos, raw_value(stored, target.scaled));
    };
    NxtChannel channel = {MOD_FORMAT_8VSB, 0, 1, 1, 0, 0};

    measure(ext, &channel);

    EXPECT_EQ(reads_of(0x44).size(), 6u) << "no second look at segment 1";
    EXPECT_EQ(channel.eqWord, c.eqWord) << std::hex << channel.eqWord;
    EXPECT_EQ(channel.tapsStrong, c.tapsStrong);
    EXPECT_EQ(channel.tapsMoving, c.tapsMoving);
}

// Quiet segments are weak and still: code 1 each, 0x2249 in all. Segment 0
// shows only through the flags and bits 12-13; segment 1 through segment 2's
// code (bits 9-11).
INSTANTIATE_TEST_SUITE_P(Segments, MeasureLimitTest,
                         ::testing::Values(LimitCase{0, Sum::Magnitude, 999, 0x2249, 0, 0},
                                           LimitCase{0, Sum::Magnitude, 1000, 0x2249, 1, 0},
                                           LimitCase{0, Sum::Change, 649, 0x2249, 0, 0},
                                           LimitCase{0, Sum::Change, 650, 0x3249, 0, 1},
                                           LimitCase{1, Sum::Magnitude, 79, 0x2249, 0, 0},
                                           LimitCase{1, Sum::Magnitude, 80, 0x2449, 0, 0},
                                           LimitCase{1, Sum::Magnitude, 999, 0x2449, 0, 0},
                                           LimitCase{1, Sum::Magnitude, 1000, 0x2649, 1, 0},
                                           LimitCase{1, Sum::Change, 224, 0x2249, 0, 0},
                                           LimitCase{1, Sum::Change, 225, 0x3849, 0, 1},
                                           LimitCase{2, Sum::Magnitude, 79, 0x2249, 0, 0},
                                           LimitCase{2, Sum::Magnitude, 80, 0x2449, 0, 0},
                                           LimitCase{2, Sum::Magnitude, 860, 0x2449, 0, 0},
                                           LimitCase{2, Sum::Magnitude, 861, 0x2649, 1, 0},
                                           LimitCase{2, Sum::Change, 199, 0x2249, 0, 0},
                                           LimitCase{2, Sum::Change, 200, 0x3849, 0, 1},
                                           LimitCase{3, Sum::Magnitude, 79, 0x2249, 0, 0},
                                           LimitCase{3, Sum::Magnitude, 80, 0x2289, 0, 0},
                                           LimitCase{3, Sum::Magnitude, 649, 0x2289, 0, 0},
                                           LimitCase{3, Sum::Magnitude, 650, 0x22C9, 1, 0},
                                           LimitCase{3, Sum::Change, 199, 0x2249, 0, 0},
                                           LimitCase{3, Sum::Change, 200, 0x3309, 0, 1},
                                           LimitCase{4, Sum::Magnitude, 79, 0x2249, 0, 0},
                                           LimitCase{4, Sum::Magnitude, 80, 0x2251, 0, 0},
                                           LimitCase{4, Sum::Magnitude, 299, 0x2251, 0, 0},
                                           LimitCase{4, Sum::Magnitude, 300, 0x2259, 1, 0},
                                           LimitCase{4, Sum::Change, 199, 0x2249, 0, 0},
                                           LimitCase{4, Sum::Change, 200, 0x3261, 0, 1},
                                           LimitCase{5, Sum::Magnitude, 79, 0x2249, 0, 0},
                                           LimitCase{5, Sum::Magnitude, 80, 0x224A, 0, 0},
                                           LimitCase{5, Sum::Magnitude, 299, 0x224A, 0, 0},
                                           LimitCase{5, Sum::Magnitude, 300, 0x224B, 1, 0},
                                           LimitCase{5, Sum::Change, 199, 0x2249, 0, 0},
                                           LimitCase{5, Sum::Change, 200, 0x324C, 0, 1}));

} // namespace
} // namespace demodtest
