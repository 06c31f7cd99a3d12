// The tap statistics: readTaps' layouts, scaling and bounds, segmentSums, and
// the equalizer word measure builds.
#include "tests/demod/demod_fixture.h"

namespace demodtest {
namespace {

class MeasureTest : public DemodTest {
  protected:
    void SetUp() override {
        DemodTest::SetUp();
        SetUpLibrary();
    }

    // Tap indices in the order they were written to register 0x50.
    std::vector<int> tap_indices() {
        std::vector<int> indices;
        for (const Event& e : writes_to(0x50))
            indices.push_back(e.bytes.at(0));
        return indices;
    }

    NxtChannel channel = {MOD_FORMAT_8VSB, 0, 0, 0, 0, 0};
};

TapAnswer tap(int pos, int value) {
    return {std::uint8_t(pos), std::uint8_t((value >> 8) & 0x0F), std::uint8_t(value & 0xFF)};
}

// Positions as the chip reports them: the index within its group.
int group_pos(std::uint8_t index) {
    if (index >= 0x78)
        return index - 0x78;
    if (index >= 0x70)
        return index - 0x70;
    if (index >= 0x60)
        return index - 0x60;
    if (index >= 0x40)
        return index - 0x40;
    return index;
}

std::vector<int> range(int first, int last) {
    std::vector<int> r;
    for (int i = first; i <= last; i++)
        r.push_back(i);
    return r;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(MeasureTest, FullReadWithoutLayoutFlagReads87Taps) {
    chip().regs[0x44] = 0x00;
    chip().taps = [](int, std::uint8_t index) { return tap(group_pos(index), 100); };

    readTaps(ext, NxtContext.tapsA, 0, 527);

    EXPECT_EQ(tap_indices(), concat({range(0, 22), range(0x40, 0x5F), range(0x60, 0x6F),
                                     range(0x70, 0x77), range(0x78, 0x7F)}));
    // Group 1 unscaled at its position; the others 1.5 times at base + position.
    EXPECT_EQ(NxtContext.tapsA[22], 100);
    EXPECT_EQ(NxtContext.tapsA[23], 0);
    EXPECT_EQ(NxtContext.tapsA[48], 150);
    EXPECT_EQ(NxtContext.tapsA[79], 150);
    EXPECT_EQ(NxtContext.tapsA[176], 150);
    EXPECT_EQ(NxtContext.tapsA[272], 150);
    EXPECT_EQ(NxtContext.tapsA[407], 150);
    EXPECT_EQ(NxtContext.tapsA[408], 0);
    // The tap reads: a one-byte index write, then three registers from 0x54.
    std::vector<Event> results = reads_of(0x54);
    ASSERT_EQ(results.size(), 87u);
    EXPECT_EQ(results[0].bytes.size(), 3u);
}

TEST_F(MeasureTest, LayoutFlagShiftsPositionsByOne) {
    chip().regs[0x44] = 0x10;
    // Index 0x17 reports position 5: the taps after it move up by one.
    chip().taps = [](int, std::uint8_t index) {
        if (index == 0x17)
            return tap(5, 77);
        return tap(group_pos(index), index < 0x40 ? 1000 + index : 10);
    };

    readTaps(ext, NxtContext.tapsA, 0, 527);

    EXPECT_EQ(tap_indices(), concat({{0x17},
                                     range(0, 21),
                                     range(0x40, 0x5F),
                                     range(0x60, 0x6F),
                                     range(0x70, 0x77),
                                     range(0x78, 0x7F)}));
    EXPECT_EQ(NxtContext.tapsA[4], 1004);
    EXPECT_EQ(NxtContext.tapsA[5], 1005); // position 5 is not above pos0
    EXPECT_EQ(NxtContext.tapsA[6], 77);   // pos0 + 1 holds the tap read first
    EXPECT_EQ(NxtContext.tapsA[7], 1006);
    EXPECT_EQ(NxtContext.tapsA[22], 1021);
    EXPECT_EQ(NxtContext.tapsA[48], 0);
    EXPECT_EQ(NxtContext.tapsA[49], 15);
    EXPECT_EQ(NxtContext.tapsA[177], 15);
    EXPECT_EQ(NxtContext.tapsA[273], 15);
    EXPECT_EQ(NxtContext.tapsA[401], 15);
}

TEST_F(MeasureTest, PartialReadsSkipGroupsOutsideTheRange) {
    chip().taps = [](int, std::uint8_t index) { return tap(group_pos(index), 0); };
    readTaps(ext, NxtContext.tapsA, 48, 75);
    EXPECT_EQ(tap_indices(), range(0x40, 0x5F));
}

struct TapValueCase {
    std::uint8_t hi, lo;
    LONG group1; // stored unscaled
    LONG scaled; // groups 2 to 5
};

class TapValueTest : public DemodTest, public ::testing::WithParamInterface<TapValueCase> {};

TEST_P(TapValueTest, IsASignExtendedTwelveBitNumber) {
    const TapValueCase& c = GetParam();
    SetUpLibrary();
    chip().taps = [&c](int, std::uint8_t index) {
        return TapAnswer{std::uint8_t(group_pos(index)), c.hi, c.lo};
    };
    readTaps(ext, NxtContext.tapsA, 0, 527);
    EXPECT_EQ(NxtContext.tapsA[0], c.group1);
    EXPECT_EQ(NxtContext.tapsA[48], c.scaled);
}

INSTANTIATE_TEST_SUITE_P(Values, TapValueTest,
                         ::testing::Values(TapValueCase{0x00, 0x00, 0, 0},
                                           TapValueCase{0x07, 0xFF, 2047, 3070},
                                           TapValueCase{0x0F, 0xFF, -1, -2},
                                           TapValueCase{0x08, 0x00, -2048, -3072},
                                           TapValueCase{0x0F, 0xFD, -3, -5},
                                           // Bit 3 clear: the high part is taken whole.
                                           TapValueCase{0x10, 0x01, 4097, 6145}));

TEST_F(MeasureTest, PositionsOutsideTheSnapshotAreDropped) {
    chip().regs[0x44] = 0x10;
    // Group 5 reports positions 127, then 128 to 188: base 400 + 1 + pos passes
    // entry 528, which would land in tapsB (or past it) without the bounds.
    chip().taps = [](int, std::uint8_t index) {
        if (index >= 0x78)
            return tap(index == 0x78 ? 127 : 128 + (index - 0x79) * 10, 5);
        return tap(0, 0);
    };
    NxtContext.tapsB[0] = 111;
    NxtContext.tapsB[10] = 222;
    NxtContext.mutexReady = 1;

    readTaps(ext, NxtContext.tapsA, 0, 527);
    EXPECT_EQ(NxtContext.tapsA[528], 7); // 127 + 1 + 400, the last entry
    EXPECT_EQ(NxtContext.tapsB[0], 111);
    EXPECT_EQ(NxtContext.tapsB[10], 222);

    readTaps(ext, NxtContext.tapsB, 0, 527);
    EXPECT_EQ(NxtContext.tapsB[528], 7);
    EXPECT_EQ(NxtContext.mutexReady, 1);
}

TEST_F(MeasureTest, SegmentSumsLeaveOutPositions43And44AndClearTheRange) {
    for (int i = 40; i <= 47; i++) {
        NxtContext.tapsA[i] = (i % 2) ? -100 : 100;
        NxtContext.tapsB[i] = 30;
    }
    LONG change = -1;
    LONG magnitude = -1;

    segmentSums(40, 47, &change, &magnitude);

    // |100-30| four times, |-100-30| four times; magnitude 100 x 6 (43, 44 left out).
    EXPECT_EQ(change, 4 * 70 + 4 * 130);
    EXPECT_EQ(magnitude, 600);
    for (int i = 40; i <= 47; i++) {
        EXPECT_EQ(NxtContext.tapsA[i], 0);
        EXPECT_EQ(NxtContext.tapsB[i], 0);
    }
}

TEST_F(MeasureTest, QuietTapsGive0x2249) {
    chip().taps = [](int, std::uint8_t index) { return tap(group_pos(index), 0); };
    channel.tapsMoving = 1;
    channel.tapsStrong = 1;

    measure(ext, &channel);

    EXPECT_EQ(channel.eqWord, 0x2249u);
    EXPECT_EQ(channel.tapsMoving, 0);
    EXPECT_EQ(channel.tapsStrong, 0);
    EXPECT_EQ(reads_of(0x44).size(), 6u);
    EXPECT_EQ(reads_of(0x54).size(), 6u * 87u);
    EXPECT_EQ(messages(), std::vector<std::string>{"measure()"});
}

TEST_F(MeasureTest, TapsMovingEverywhereGive0x3924) {
    // Snapshot A sees the taps at 1000, snapshot B at 0.
    chip().taps = [](int snapshot, std::uint8_t index) {
        return tap(group_pos(index), snapshot % 2 == 0 ? 1000 : 0);
    };

    measure(ext, &channel);

    EXPECT_EQ(channel.eqWord, 0x3924u);
    EXPECT_EQ(channel.tapsMoving, 1);
    EXPECT_EQ(channel.tapsStrong, 1);
    for (int i = 0; i <= 527; i++) {
        ASSERT_EQ(NxtContext.tapsA[i], 0) << i;
        ASSERT_EQ(NxtContext.tapsB[i], 0) << i;
    }
}

TEST_F(MeasureTest, StrongStillTapsSetOnlyTheStrongFlag) {
    // Segment 3 (positions 176-271) strong and still: class 2, code 3.
    chip().taps = [](int, std::uint8_t index) {
        return tap(group_pos(index), index >= 0x60 && index < 0x70 ? 100 : 0);
    };
    measure(ext, &channel);
    // 16 taps x 150 = 2400 >= 650: segment 3 strong.
    EXPECT_EQ(channel.eqWord, 0x2000u | 0x200 | 0xC0 | 0x8 | 0x1);
    EXPECT_EQ(channel.tapsStrong, 1);
    EXPECT_EQ(channel.tapsMoving, 0);
}

// avgChange[1] from one changing tap at position 48: per pass 1.5 x the value
// in snapshot A (B reads 0), divided by 3 and summed over the passes.
struct SegmentOneCase {
    int average;
    std::array<int, 3> values; // snapshot A value of each pass
    bool remeasured;
    ULONG eqWord;
};

class SegmentOneTest : public DemodTest, public ::testing::WithParamInterface<SegmentOneCase> {};

TEST_P(SegmentOneTest, RemeasuresOnlyStrictlyBetween250And350) {
    const SegmentOneCase& c = GetParam();
    SetUpLibrary();
    chip().regs[0x44] = 0x00;
    std::array<int, 3> values = c.values;
    // After the six snapshots the re-measure sees a still, weak tap.
    chip().taps = [values](int snapshot, std::uint8_t index) {
        int v = (index == 0x40 && snapshot < 6 && snapshot % 2 == 0) ? values[snapshot / 2] : 0;
        return tap(group_pos(index), v);
    };
    NxtChannel channel = {MOD_FORMAT_8VSB, 0, 0, 0, 0, 0};

    measure(ext, &channel);

    EXPECT_EQ(count_lines("EqualReStart()"), c.remeasured ? 1 : 0);
    EXPECT_EQ(reads_of(0x44).size(), c.remeasured ? 8u : 6u);
    EXPECT_EQ(reads_of(0x54).size(), 6u * 87u + (c.remeasured ? 64u : 0u));
    EXPECT_EQ(channel.eqWord, c.eqWord);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, SegmentOneTest,
    ::testing::Values(
        // 250 and 350 are kept: segment 1 moves (limit 225), merged into segment 2.
        SegmentOneCase{250, {168, 166, 166}, false, 0x3849},
        SegmentOneCase{251, {168, 168, 166}, true, 0x2249},
        SegmentOneCase{349, {234, 232, 232}, true, 0x2249},
        SegmentOneCase{350, {234, 234, 232}, false, 0x3849}));

TEST_F(MeasureTest, RemeasureUsesTheCochannelRestartWhenThatLocked) {
    chip().taps = [](int snapshot, std::uint8_t index) {
        return tap(group_pos(index), index == 0x40 && snapshot < 6 && snapshot % 2 == 0 ? 200 : 0);
    };
    channel.cochannel = 1;
    measure(ext, &channel);
    EXPECT_EQ(count_lines("cochannelReStart()"), 1);
    EXPECT_EQ(count_lines("EqualReStart()"), 0);
    EXPECT_EQ(hex_bytes(writes_to(0x42).back().bytes), "12 40");
}

} // namespace
} // namespace demodtest
