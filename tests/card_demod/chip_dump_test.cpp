// What people and programs see of the chip: register accesses named in a bus
// trace, and the register dump of `tvcard regs`.
#include "tests/card_demod/demod_chip_fixture.h"

#include "card/chips/demod_chip_registers.h"

#include <nlohmann/json.hpp>

namespace demodchiptest {
namespace {

struct DescribeCase {
    bool write;
    std::uint8_t reg;
    std::vector<std::uint8_t> bytes;
    bool acknowledged;
    const char* text;
};

void PrintTo(const DescribeCase& c, std::ostream* os) {
    *os << c.text;
}

class DescribeTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTest, NamesTheRegisterAndWhatItsBytesMean) {
    const DescribeCase& c = GetParam();
    card::DemodAccess access;
    access.write = c.write;
    access.reg = c.reg;
    access.bytes = c.bytes;
    access.acknowledged = c.acknowledged;
    EXPECT_EQ(card::describe_demod_access(access), c.text);
}

const DescribeCase kDescriptions[] = {
    {true, 0x21, {0x00, 0x4A, 0xC0, 0x10, 0x9C}, true, "write 21 rate word: 00 4A C0 10 9C (8VSB)"},
    {true,
     0x21,
     {0x00, 0x4F, 0x8A, 0xCA, 0xDD},
     true,
     "write 21 rate word: 00 4F 8A CA DD (256-QAM)"},
    {true, 0x01, {0x13}, true, "write 01 mode: 13 (8VSB)"},
    {true, 0x01, {0x00}, true, "write 01 mode: 00 (64-QAM)"},
    {true, 0x40, {0xEC}, true, "write 40 acquisition control: EC (training)"},
    {true, 0x40, {0xE9}, true, "write 40 acquisition control: E9 (run)"},
    {true, 0x86, {0x01}, true, "write 86 soft reset: 01 (held)"},
    {false, 0x5E, {0x0E}, true, "read 5E 8VSB lock: 0E (locked)"},
    {false, 0xB1, {0x30}, true, "read B1 QAM lock: 30 (not locked)"},
    {true, 0x57, {0x38}, true, "write 57 quality select: 38 (latch quality)"},
    {false, 0x54, {0x2B}, true, "read 54 tap position: 2B"},
    {true, 0x99, {0x12}, true, "write 99: 12"},
    {true, 0x42, {}, false, "write 42 equalizer word: (no data) [not acknowledged]"},
};

INSTANTIATE_TEST_SUITE_P(Accesses, DescribeTest, ::testing::ValuesIn(kDescriptions));

class ChipDumpTest : public DemodChipTest {
  protected:
    void SetUp() override {
        DemodChipTest::SetUp();
        SetUpLibrary();
    }
};

TEST_F(ChipDumpTest, TheBusTraceReadsAsRegisterAccesses) {
    Start(NXT_MODE_TERR);
    card_->trace().clear();
    ASSERT_TRUE(NxtIsLocked(&ext_));
    NxtWriteRegBytes(&ext_, 0x42, 2, 0x22, 0x5B);
    ASSERT_TRUE(WriteRegister(0x01, {0x00}));
    // A chip held in reset takes no register access at all.
    DriveResetLine(false);
    UCHAR mode = 0;
    EXPECT_FALSE(NxtReadReg(&ext_, card::kDemodAddress, 0x01, 1, &mode));

    const std::vector<card::DemodAccess> accesses =
        card::demod_accesses(card_->trace().transactions());
    std::vector<std::string> lines;
    for (const card::DemodAccess& a : accesses)
        lines.push_back(card::describe_demod_access(a));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "read 01 mode: 13 (8VSB)",
                         "read 5E 8VSB lock: 0E (locked)",
                         "write 42 equalizer word: 22 5B",
                         "write 01 mode: 00 (64-QAM)",
                     }));
    ASSERT_EQ(accesses.size(), 4u);
    EXPECT_LT(accesses[0].time, accesses[1].time);
    EXPECT_LT(accesses[2].time, accesses[3].time);
}

TEST_F(ChipDumpTest, TheTextDumpShowsStateStationAndRegisters) {
    card::DemodInput station = vsb_station(30.0);
    station.echoes.push_back({15.0, 0.3, false});
    Receive(station);
    Start(NXT_MODE_TERR);

    const std::string text = chip_->dump_text();
    EXPECT_EQ(text.rfind("demodulator at 14: running, locked\n", 0), 0u) << text;
    EXPECT_NE(text.find("  program: 8VSB equalizer restart, started at "), std::string::npos);
    EXPECT_NE(text.find("  station: 8VSB, SNR 30.0 dB, 1 echo\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  01     13  mode (8VSB)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  21-25  00 4A C0 10 9C  rate word (8VSB)\n"), std::string::npos);
    EXPECT_NE(text.find("  42-43  24 DB  equalizer word\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  5E     0E  8VSB lock (locked)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  E0-E6  7E 00 00 03 A5 00 0A  output configuration\n"), std::string::npos)
        << text;
}

TEST_F(ChipDumpTest, TheJsonDumpCarriesTheSameForPrograms) {
    Receive(qam_station(card::DemodModulation::Qam64));
    Start(NXT_MODE_AUTO);
    const nlohmann::json dump = chip_->dump_json();
    EXPECT_EQ(dump["device"], "demodulator");
    EXPECT_EQ(dump["address"], 0x14);
    EXPECT_EQ(dump["program"], "64-QAM start");
    EXPECT_EQ(dump["family"], "64-QAM");
    EXPECT_EQ(dump["locked"], true);
    EXPECT_EQ(dump["in_reset"], false);
    EXPECT_EQ(dump["input"]["modulation"], "64-QAM");
    ASSERT_EQ(dump["registers"].size(), 256u);
    EXPECT_EQ(dump["registers"][0x01], 0x00);
    EXPECT_EQ(dump["registers"][0xB1], 0x32);
    EXPECT_EQ(dump["registers"][0x5E], 0x00);
    bool named_rate_word = false;
    for (const auto& range : dump["named_registers"])
        if (range["name"] == "rate word") {
            named_rate_word = true;
            EXPECT_EQ(range["bytes"], nlohmann::json({0x00, 0x4B, 0x09, 0x89, 0xC4}));
        }
    EXPECT_TRUE(named_rate_word);
}

TEST_F(ChipDumpTest, ADumpTakesNoLatchAndClearsNoCount) {
    Receive(no_station());
    EqualReStart(&ext_, 0x24, 0xDB, 0xE9, 0, 1, 0);
    NxtReadErrorCount(&ext_);
    Wait(100 * hk::kMillisecond);
    // The chip counts at its accesses.
    ASSERT_EQ(ReadRegister(0x01), 0x13);
    const std::uint64_t counted = chip_->status().pending_errors;
    EXPECT_GT(counted, 255u);

    (void)chip_->dump_text();
    const nlohmann::json dump = chip_->dump_json();
    EXPECT_EQ(dump["registers"][0xD4], 0xFF);
    EXPECT_EQ(dump["errors_counted"], counted);
    EXPECT_EQ(chip_->status().pending_errors, counted);
    EXPECT_EQ(NxtReadErrorCount(&ext_), 255u);
}

TEST_F(ChipDumpTest, ADumpInResetSaysSo) {
    DriveResetLine(false);
    const std::string text = chip_->dump_text();
    EXPECT_EQ(text.rfind("demodulator at 14: held in reset (GPIO pin 3 low)\n", 0), 0u) << text;
    EXPECT_EQ(chip_->dump_json()["in_reset"], true);
}

} // namespace
} // namespace demodchiptest
