// The second look at segment 1 (a change between 250 and 350) reads the whole
// second tap group, which also covers positions 76 and up; measure must still
// leave both snapshots empty, or the next measurement starts from values the
// chip never gave it.
#include "tests/demod/demod_fixture.h"

namespace demodtest {
namespace {

class MeasureRemeasureTest : public DemodTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        DemodTest::SetUp();
        SetUpLibrary();
    }
};

TapAnswer remeasure_tap(int pos, int value) {
    return {std::uint8_t(pos), std::uint8_t((value >> 8) & 0x0F), std::uint8_t(value & 0xFF)};
}

TEST_P(MeasureRemeasureTest, LeavesBothSnapshotsEmpty) {
    const bool layout_flag = GetParam();
    chip().regs[0x44] = layout_flag ? 0x10 : 0x00;
    // Second group: position 0 (tap 48) moves by 1.5 x 200 between the
    // snapshots of a pair, giving segment 1 a change of 300; positions 28 to
    // 31 (taps 76 to 79, segment 2) hold a steady value in every snapshot.
    chip().taps = [](int snapshot, std::uint8_t index) {
        if (index < 0x40 || index > 0x5F)
            return remeasure_tap(0, 0);
        const int pos = index - 0x40;
        if (pos == 0)
            return remeasure_tap(0, snapshot % 2 == 0 ? 200 : 0);
        return remeasure_tap(pos, pos >= 28 ? 10 : 0);
    };
    NxtChannel channel = {MOD_FORMAT_8VSB, 0, 0, 0, 0, 0};

    measure(ext, &channel);

    // Eight snapshots: three pairs, then the pair of the second look.
    EXPECT_EQ(reads_of(0x44).size(), 8u);
    for (int i = 0; i < NXT_TAP_ENTRIES - 1; i++) {
        ASSERT_EQ(NxtContext.tapsA[i], 0) << "position " << i;
        ASSERT_EQ(NxtContext.tapsB[i], 0) << "position " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MeasureRemeasureTest, ::testing::Bool());

} // namespace
} // namespace demodtest
