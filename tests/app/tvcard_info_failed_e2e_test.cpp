// tvcard info when a device did not start: the filters and devices that did
// are still listed, the one that failed says why, and the run fails.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;

std::string type9_settings() {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    return write_file("type9.reg", "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\n[" +
                                       key +
                                       "\\DriverData]\n\"TunerType\"=dword:00000009\n"
                                       "\"TunerBrand\"=dword:00000006\n"
                                       "\"TunerI2CAddress\"=dword:000000c2\n"
                                       "\"TunerInput\"=dword:00000000\n"
                                       "\"TunerMode\"=dword:00000001\n")
        .string();
}

TEST(TvcardInfoWithAFailedDevice, ListsWhatDidStartAndWhyTheOtherDidNot) {
    TvcardRun run = run_tvcard({"--registry", type9_settings(), "info"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.out, HasSubstr("KSCATEGORY_CROSSBAR"));
    EXPECT_THAT(run.out, HasSubstr("  crossbar (driver vandik): the built-in card\n"));
    EXPECT_THAT(run.out, HasSubstr("type9.reg; did not start: the tuner driver failed to start "
                                   "its device: STATUS_ADAPTER_HARDWARE_ERROR (0xC00000C2)"));
    EXPECT_THAT(run.err, HasSubstr("tvcard: the tuner driver failed to start its device"));
}

TEST(TvcardInfoWithAFailedDevice, GivesProgramsTheSame) {
    TvcardRun run = run_tvcard({"--json", "--registry", type9_settings(), "info"});
    EXPECT_EQ(run.exit_code, 1);
    nlohmann::json doc = nlohmann::json::parse(run.out);
    ASSERT_EQ(doc["devices"].size(), 2u);
    EXPECT_EQ(doc["devices"][0]["running"], false);
    EXPECT_THAT(doc["devices"][0]["failure"].get<std::string>(),
                HasSubstr("STATUS_ADAPTER_HARDWARE_ERROR"));
    EXPECT_EQ(doc["devices"][1]["running"], true);
    EXPECT_FALSE(doc["devices"][1].contains("failure"));
    EXPECT_EQ(doc["filters"].size(), 1u);
}

} // namespace

namespace {

TEST(TvcardInfoPinNames, NameEveryPinAsTheCrossbarDoes) {
    TvcardRun run = run_tvcard({"info"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* line :
         {"    pin 0  input  S-Video  medium ", "    pin 1  input  tuner video  medium ",
          "    pin 2  input  composite video  medium ", "    pin 3  input  tuner audio  medium ",
          "    pin 4  input  line audio  medium ", "    pin 5  output  video decoder  medium ",
          "    pin 6  output  audio decoder  medium ",
          "  tuner pin 0 (output, tuner video) -> crossbar pin 1 (input, tuner video)  medium ",
          "  crossbar pin 4 (input, line audio)\n"})
        EXPECT_THAT(run.out, ::testing::HasSubstr(line));
}

} // namespace

namespace {

// The graph draws what info lists: pin names, the crossbar's current routes
// inside it, and the medium of each pin that joins nothing.
TEST(TvcardGraphDetails, DrawsTheRoutesPinNamesAndOpenMediums) {
    const auto dot = test_directory() / "graph.dot";
    TvcardRun run =
        run_tvcard({"run", "-"}, "route --audio tuner\ngraph --dot " + dot.string() + "\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string text = read_file(dot);
    for (const char* part :
         {"<p0> pin 0 output\\ntuner video", "<p4> pin 4 input\\nline audio",
          "<p6> pin 6 output\\naudio decoder",
          "f0:p1 -> f0:p5 [label=\"routed\", style=bold, color=blue, constraint=false];\n",
          "f0:p3 -> f0:p6 [label=\"routed\"",
          "[shape=plaintext, label=\"not joined\\n{A19DC0E1-3B39-11D1-905F-0000C0CC16BA}, Id 0, "
          "Flags 0\"];\n"})
        EXPECT_THAT(text, ::testing::HasSubstr(part));
}

TEST(TvcardGraphDetails, AMutedOutputHasNoRoute) {
    const auto dot = test_directory() / "muted.dot";
    TvcardRun run = run_tvcard({"graph", "--dot", dot.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string text = read_file(dot);
    EXPECT_THAT(text, ::testing::HasSubstr("f0:p1 -> f0:p5 [label=\"routed\""));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("-> f0:p6 [label=\"routed\"")));
}

} // namespace
