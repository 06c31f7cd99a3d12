// tvcard bus, gpio and regs write run as a process: tvcard's own bus client
// pokes the card, its traffic is in the trace under "tvcard", bad messages
// are usage errors, and the drivers see what the poke changed.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

struct PokeCase {
    const char* name;
    std::vector<std::string> command;
    std::string input; // for the shell
    std::vector<std::string> said;
    std::vector<std::string> traced;
};

class TvcardPoke : public ::testing::TestWithParam<PokeCase> {};

TEST_P(TvcardPoke, SaysWhatItDidAndTheTraceHasItUnderItsOwnName) {
    const PokeCase& c = GetParam();
    const auto trace = test_directory() / "bus.txt";
    std::vector<std::string> arguments = {"--trace", trace.string()};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    TvcardRun run = run_tvcard(arguments, c.input);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : c.said)
        EXPECT_THAT(run.out, HasSubstr(line));
    const std::string traced = read_file(trace);
    for (const std::string& line : c.traced)
        EXPECT_THAT(traced, HasSubstr(line));
}

INSTANTIATE_TEST_SUITE_P(
    Pokes, TvcardPoke,
    ::testing::Values(
        PokeCase{"WriteThenReadTheTunerModule",
                 {"bus", "w3@0x61", "0x06", "0xb0", "0xce", "r1@0x61"},
                 "",
                 {"tvcard claimed the I2C bus (cookie 0x",
                  "  w3@0x61 (C2)  0x06 0xB0 0xCE acknowledged\n", "  r1@0x61 (C2)  read 0x",
                  "tvcard released the bus.\n"},
                 {"tvcard S W C2 A 06 A B0 A CE A\n", "tvcard Sr R C3 A "}},
        PokeCase{"EightBitAddressWithTheWord",
                 {"bus", "--8bit", "w1@0xC2", "6"},
                 "",
                 {"  w1@0x61 (C2)  0x06 acknowledged\n"},
                 {"tvcard S W C2 A 06 A P\n"}},
        PokeCase{
            "AMessageWithoutAddressGoesToTheOneBefore",
            {"bus", "w1@0x40", "0x12", "w0"},
            "",
            {"  w1@0x40 (80)  0x12 acknowledged\n", "  w0@0x40 (80)  acknowledged (no data)\n"},
            {"tvcard S W 80 A 12 A\n", "tvcard Sr W 80 A P\n"}},
        PokeCase{"GpioRead",
                 {"gpio", "read", "0x8"},
                 "",
                 {"GPIO pins 0x00000008 read 0x00000008 (pin 3 high).\n",
                  "tvcard GPIO read mask 00000008 value 00000008\n"},
                 {}}, // the text trace keeps only GPIO writes
        PokeCase{"GpioWrite",
                 {"gpio", "write", "0x8", "0"},
                 "",
                 {"tvcard drove GPIO pins 0x00000008 to 0x00000000: levels 0x00000008 -> "
                  "0x00000000 (pin 3 low).\n"},
                 {"tvcard GPIO write mask 00000008 value 00000000 levels 00000008 -> 00000000"}},
        PokeCase{"DemodulatorRegistersWrittenAndReadBack",
                 {"shell"},
                 "tune --channel 14 --mode atsc\nregs write 0x57 0x38\n",
                 {"Demodulator at 0x0A (14): wrote 0x38 from register 0x57; it reads back 0x38.\n"},
                 {"tvcard S W 14 A 57 A 38 A P\n", "tvcard S W 14 A 57 A\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reset line driven low under a tracking driver: the chip stops answering
// and the driver's own register accesses fail, which the driver reports.
TEST(TvcardPokeShell, TheDriverReactsToAChipPutInReset) {
    TvcardRun run = run_tvcard({"--debug-level", "0", "shell"},
                               "tune --channel 14 --mode atsc\ngpio write 8 0\nwait 0.2\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("(pin 3 low)"));
    EXPECT_THAT(run.err, HasSubstr("failed bResult = 3"));
}

TEST(TvcardPokeJson, NamesTheClientTheMessagesAndTheBytesRead) {
    TvcardRun run = run_tvcard({"--json", "bus", "w1@0x61", "0x06", "r1@0x61"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["client"], "tvcard");
    ASSERT_EQ(doc["messages"].size(), 2u);
    EXPECT_EQ(doc["messages"][0]["address"], 0x61);
    EXPECT_EQ(doc["messages"][0]["address_8bit"], 0xC2);
    EXPECT_EQ(doc["messages"][1]["direction"], "read");
    EXPECT_EQ(doc["messages"][1]["bytes"].size(), 1u);
    EXPECT_EQ(doc["bus"].size(), 2u);
}

TEST(TvcardPokeFailure, AnAddressNobodyAnswersFailsAndSaysWhoDoes) {
    TvcardRun run = run_tvcard({"bus", "w1@0x50", "0"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("w1@0x50 (A0): the address byte failed (no acknowledge, 0x03)"));
    EXPECT_THAT(run.err, HasSubstr("tuner module at 0x61 (C2)"));
}

struct PokeUsageCase {
    const char* name;
    std::vector<std::string> command;
    std::string message;
};

class TvcardPokeUsage : public ::testing::TestWithParam<PokeUsageCase> {};

TEST_P(TvcardPokeUsage, IsAUsageErrorThatSaysWhy) {
    TvcardRun run = run_tvcard(GetParam().command);
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_THAT(run.err, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Pokes, TvcardPokeUsage,
    ::testing::Values(
        PokeUsageCase{"EightBitAddressWithoutTheWord", {"bus", "w1@0xC2", "6"}, "give --8bit"},
        PokeUsageCase{"OddEightBitAddress", {"bus", "--8bit", "r1@0xC3"}, "has its read bit set"},
        PokeUsageCase{"TooFewBytes", {"bus", "w3@0x61", "1", "2"}, "needs 3 data bytes and got 2"},
        PokeUsageCase{"NotAByte", {"bus", "w1@0x61", "0x100"}, "is not a byte"},
        PokeUsageCase{"NoMessage", {"bus"}, "bus needs at least one message"},
        PokeUsageCase{"NotAMessage", {"bus", "x1@0x61"}, "is not a message"},
        PokeUsageCase{"FirstMessageWithoutAddress", {"bus", "r1"}, "needs an address"},
        PokeUsageCase{"GpioWithoutAction", {"gpio"}, "gpio needs read or write"},
        PokeUsageCase{"GpioWriteWithoutValue", {"gpio", "write", "8"}, "gpio read [MASK]"},
        PokeUsageCase{"GpioWriteNoPins", {"gpio", "write", "0", "0"}, "at least one pin"},
        PokeUsageCase{"RegsWriteWithoutValue", {"regs", "write", "0x40"}, "at least one value"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
