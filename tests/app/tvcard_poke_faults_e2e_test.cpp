// Fault plans aimed at tvcard's own bus client: a plan names "tvcard" as it
// names a driver, refuses or corrupts tvcard's pokes and leaves the drivers'
// transfers alone, and warns at load of what tvcard never does.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

std::string plan(const std::string& name, const std::string& faults) {
    return write_file(name, R"({ "faults": [ )" + faults + " ] }").string();
}

TEST(TvcardPokeFaults, AClaimRefusedToTvcardFailsThePokeAndNothingGoesOnTheBus) {
    const auto trace = test_directory() / "poke.txt";
    const TvcardRun run = run_tvcard(
        {"--trace", trace.string(), "--faults",
         plan("refuse.json", R"({ "kind": "i2c_open", "client": "tvcard", "count": 0 })"), "bus",
         "w1@0x61", "0x06"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_THAT(run.err,
                HasSubstr("tvcard: the capture driver refused tvcard's claim of the I2C bus: "
                          "unknown, 0xFA\n"));
    EXPECT_THAT(run.err, HasSubstr("[0] i2c_open refused 0xFA of the tvcard every time, "
                                   "occurrence 1 at "));
    EXPECT_THAT(run.err, HasSubstr(": tvcard i2cOpen refused, result 0xFA\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("warning")));
    // The crossbar wrote its decoders at start-up as ever; tvcard's poke sent nothing.
    const std::string traced = read_file(trace);
    EXPECT_THAT(traced, HasSubstr("crossbar S W 80 A 12 A"));
    EXPECT_THAT(traced, Not(HasSubstr("tvcard S ")));
}

TEST(TvcardPokeFaults, ALostByteFailsTvcardsTransferWhileTheDriversTuneUntouched) {
    const TvcardRun run = run_tvcard(
        {"--faults", plan("nack.json", R"({ "kind": "i2c_nack", "byte": "data", "client": "tvcard",
                                "count": 0 })"),
         "shell"},
        "tune --channel 3\nbus w2@0x61 0x06 0xb0\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("tvcard: w2@0x61 (C2): data byte 2 failed (no acknowledge, "
                                   "0x03)\n"));
    EXPECT_THAT(run.err, HasSubstr("[0] i2c_nack data of the tvcard every time: once, at "));
    EXPECT_THAT(run.err, HasSubstr("1x tvcard W C2: data byte B0 not acknowledged\n"));
    // The tuner's own PLL writes went through: the tune answered.
    EXPECT_THAT(run.out, HasSubstr("Tuned 61250000 Hz (61.25 MHz), channel 3"));
    EXPECT_THAT(run.out, HasSubstr("0.0066800 s  06 B0 CE A3\n"));
}

TEST(TvcardPokeFaults, AGpioCommandRefusedToTvcardFails) {
    const TvcardRun run = run_tvcard(
        {"--faults",
         plan("gpio.json", R"({ "kind": "gpio_read", "client": "tvcard", "code": "0x7" })"), "gpio",
         "read", "0x8"});
    EXPECT_EQ(run.exit_code, 1) << run.out;
    EXPECT_THAT(run.err, HasSubstr("tvcard gpioAccess read failed, result 0x07\n"));
}

// tvcard is there whenever it pokes, so faults on its bus traffic are no
// warning; it reads no registry value and asks for no interface, so those are.
TEST(TvcardPokeFaults, WarnsOnlyOfWhatTvcardNeverDoes) {
    const TvcardRun run = run_tvcard({"--json", "--faults",
                                      plan("warn.json",
                                           R"({ "kind": "i2c_open", "client": "tvcard" },
                 { "kind": "i2c_nack", "device": "0xC2", "client": "tvcard" },
                 { "kind": "gpio_write", "client": "tvcard" },
                 { "kind": "registry", "value": "TunerType", "effect": "missing",
                   "client": "tvcard" },
                 { "kind": "query", "interface": "gpio", "answer": "empty_record",
                   "client": "tvcard" })"),
                                      "caps"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const json doc = json::parse(run.out);
    ASSERT_EQ(doc.at("fault_warnings").size(), 2u) << doc.at("fault_warnings").dump(2);
    EXPECT_EQ(doc.at("fault_warnings")[0].at("fault"), 3);
    EXPECT_THAT(doc.at("fault_warnings")[0].at("warning").get<std::string>(),
                HasSubstr("registry TunerType missing of the tvcard at 1 can never fire: tvcard "
                          "reads no DriverData value (the drivers read TunerType, "));
    EXPECT_EQ(doc.at("fault_warnings")[1].at("fault"), 4);
    EXPECT_THAT(doc.at("fault_warnings")[1].at("warning").get<std::string>(),
                HasSubstr("can never fire: tvcard asks for no interface: its pokes call the "
                          "capture driver directly"));
}

} // namespace
