// Programming the tuner module's PLL: the four bytes, the lock wait, the
// second write with the charge pump lowered, failures, and the band chosen
// for a frequency in each mode.
#include "tests/tuner/tuner_fixture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

TEST_F(TunerTest, ATvFrequencyIsWrittenThenRewrittenWithTheChargePumpLowered) {
    start();
    tuner_status_ = TUNER_LOCKED | 0x02;
    clear_bus();
    hk::VirtualTime before = hk::now();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    // (61.25 + 45.75) MHz * 16 / 1 MHz = 1712 = 0x06B0; outside connector, low band.
    EXPECT_EQ(bus(), (Lines{"W C2 06 B0 CE A3", "R C3 42", "W C2 06 B0 8E A3"}));
    EXPECT_EQ(hk::now() - before, 1 * hk::kMillisecond) << "one 1 ms poll";
    for (const fake::I2CCall& call : fake::i2c_calls())
        ASSERT_EQ(call.block.ClockRate, 100000u);
}

TEST_F(TunerTest, AnAtscFrequencyAimsAboveTheChannelEdge) {
    driver_data_->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
    start();
    clear_bus();
    ASSERT_EQ(set_frequency(55250000).status, STATUS_SUCCESS);
    // (55.25 + 1.753 + 44) MHz / 62.5 kHz = 1616 = 0x0650; outside connector, low band.
    EXPECT_EQ(bus(), (Lines{"W C2 06 50 CE A1", "R C3 42", "W C2 06 50 8E A1"}));
}

TEST_F(TunerTest, APllThatNeverLocksIsPolledTwoHundredTimesAndTheWriteStands) {
    start();
    tuner_status_ = 0x02;
    clear_bus();
    hk::VirtualTime before = hk::now();
    EXPECT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    EXPECT_EQ(pll_writes(), (Lines{"W C2 06 B0 CE A3"}));
    EXPECT_EQ(status_reads(), 200u);
    EXPECT_EQ(hk::now() - before, 200 * hk::kMillisecond);
    EXPECT_EQ(get_frequency(), 61250000u);
}

TEST_F(TunerTest, PollingStopsAtTheFirstLockedStatus) {
    start();
    int reads = 0;
    fake::i2c_script().read_answer = [&reads](const I2CAccessBlock&) -> ULONG {
        return ++reads < 3 ? 0x00 : TUNER_LOCKED;
    };
    clear_bus();
    ASSERT_EQ(set_frequency(175250000).status, STATUS_SUCCESS);
    // (175.25 + 45.75) MHz * 16 = 3536 = 0x0DD0, mid band.
    EXPECT_EQ(bus(),
              (Lines{"W C2 0D D0 CE 93", "R C3 00", "R C3 00", "R C3 40", "W C2 0D D0 8E 93"}));
}

namespace {

// Fails every access of a PLL write after the first `good_writes` writes went out.
void fail_pll_writes_after(int good_writes) {
    auto writes = std::make_shared<int>(0);
    fake::i2c_script().access_result = [writes, good_writes](int,
                                                             const I2CAccessBlock& b) -> ULONG {
        bool address_of_write =
            b.Command == I2C_COMMAND_WRITE && (b.Flags & I2C_FLAGS_START) && !(b.Data & 1);
        if (!address_of_write)
            return 0;
        if (*writes >= good_writes)
            return 1;
        ++*writes;
        return 0;
    };
}

struct WriteFailureCase {
    const char* name;
    ULONG mode;
    int good_writes;
    const char* message;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

class TunerWriteFailureTest : public TunerTest,
                              public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(TunerWriteFailureTest, AFailedPllWriteFailsTheRequestAndKeepsTheOldFrequency) {
    const WriteFailureCase& c = GetParam();
    driver_data_->set_dword("TunerMode", c.mode);
    start(0);
    ASSERT_EQ(set_frequency(67250000).status, STATUS_SUCCESS);
    hk::clear_debug_log();
    fail_pll_writes_after(c.good_writes);
    EXPECT_EQ(set_frequency(77250000).status, STATUS_UNSUCCESSFUL);
    EXPECT_THAT(log(), HasSubstr(std::string("plimtor: ") + c.message));
    fake::i2c_script().access_result = nullptr;
    EXPECT_EQ(get_frequency(), 67250000u);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TunerWriteFailureTest,
    ::testing::Values(WriteFailureCase{"FirstTv", 1, 0, "I2C write failed setting tuner freq.\n"},
                      WriteFailureCase{"FirstAtsc", 16, 0,
                                       "I2C write failed setting Philips 1236D tuner freq.\n"},
                      WriteFailureCase{"SecondTv", 1, 1,
                                       "I2C write failed setting Philips 1236D tuner freq.\n"},
                      WriteFailureCase{"SecondAtsc", 16, 1,
                                       "I2C write failed setting Philips 1236D tuner freq.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerTest, AFailedFirstWriteIsTriedSixteenTimesAndNotPolled) {
    start(0);
    fail_pll_writes_after(0);
    clear_bus();
    fail_pll_writes_after(0);
    EXPECT_EQ(set_frequency(61250000).status, STATUS_UNSUCCESSFUL);
    int attempts = 0;
    for (const fake::I2CCall& call : fake::i2c_calls())
        attempts += call.kind == fake::CallKind::Open;
    EXPECT_EQ(attempts, 16);
    EXPECT_EQ(status_reads(), 0u);
}

// ---------------------------------------------------------------- bands

namespace {

struct BandCase {
    ULONG mode;
    ULONG frequency;
    const char* band; // band byte of the first write, "" when refused
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << (c.mode == 16 ? "ATSC " : "TV ") << c.frequency;
}

} // namespace

class TunerBandTest : public TunerTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(TunerBandTest, TheFrequencyChoosesTheBand) {
    const BandCase& c = GetParam();
    driver_data_->set_dword("TunerMode", c.mode);
    start(0);
    clear_bus();
    hk::clear_debug_log();
    sc::Reply reply = set_frequency(c.frequency);
    if (*c.band == '\0') {
        EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
        EXPECT_TRUE(fake::i2c_calls().empty()) << "nothing is written for a frequency without band";
        EXPECT_THAT(log(), HasSubstr("is outside the tuning range"));
        EXPECT_EQ(get_frequency(), 0u);
        return;
    }
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    ASSERT_FALSE(pll_writes().empty());
    EXPECT_EQ(pll_writes()[0].substr(pll_writes()[0].size() - 5), std::string("CE ") + c.band);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, TunerBandTest,
    ::testing::Values(BandCase{1, 55250000, "A3"}, BandCase{1, 160000000, "A3"},
                      BandCase{1, 160000001, "93"}, BandCase{1, 454000000, "93"},
                      BandCase{1, 454000001, "33"}, BandCase{1, 801250000, "33"},
                      BandCase{1, 55249999, ""}, BandCase{1, 801250001, ""}, BandCase{1, 0, ""},
                      BandCase{1, 0xFFFFFFFF, ""}, BandCase{16, 0, "A1"},
                      BandCase{16, 159999999, "A1"}, BandCase{16, 160000000, "91"},
                      BandCase{16, 453000000, "91"}, BandCase{16, 453000001, "31"},
                      BandCase{16, 900000000, "31"}));

TEST_F(TunerTest, TunerBrandsHaveTheirOwnBandWords) {
    struct Brand {
        ULONG brand;
        Lines first_writes; // low, mid, high
    };
    const Brand brands[] = {
        {1, {"W C2 06 B0 8E 02", "W C2 0D D0 8E 04", "W C2 21 10 8E 01"}},
        {3, {"W C2 06 B0 C2 14", "W C2 0D D0 C2 12", "W C2 21 10 C2 11"}},
        {4, {"W C2 06 B0 8E 01", "W C2 0D D0 8E 02", "W C2 21 10 8E 08"}},
        {5, {"W C2 06 B0 CE A0", "W C2 0D D0 CE 90", "W C2 21 10 CE 30"}},
        {2, {"W C2 06 B0 CE A0", "W C2 0D D0 CE 90", "W C2 21 10 CE 30"}},
        {6, {"W C2 06 B0 CE A3", "W C2 0D D0 CE 93", "W C2 21 10 CE 33"}},
    };
    tuner_status_ = 0x00; // one write per request
    for (const Brand& b : brands) {
        SCOPED_TRACE(b.brand);
        driver_data_->set_dword("TunerBrand", b.brand);
        start(-1);
        clear_bus();
        // (f + 45.75 MHz) * 16: 0x06B0, 0x0DD0, 0x2110
        for (ULONG f : {61250000u, 175250000u, 483250000u})
            ASSERT_EQ(set_frequency(f).status, STATUS_SUCCESS);
        EXPECT_EQ(pll_writes(), b.first_writes);
        stop_and_unload();
    }
}
