// tvcard's crossbar commands run as a process: the pins, routes and can-route
// matrix the crossbar answers, routes set through the property set and what
// the card then outputs, the video route kept in a settings file, and the
// joined graph for Graphviz.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

json json_of(const TvcardRun& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    try {
        return json::parse(run.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out;
        return json::object();
    }
}

std::string crossbar_settings(unsigned last_video_source) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0001";
    return write_file("xbar.reg", "Windows Registry Editor Version 5.00\n\n[" + key +
                                      "]\n\"NTMPDriver\"=\"vandik.sys\"\n\n[" + key +
                                      "\\DriverData]\n\"LastVideoSource\"=dword:0000000" +
                                      std::to_string(last_video_source) +
                                      "\n\"AudioType\"=dword:00000001\n")
        .string();
}

TEST(TvcardXbar, ShowsPinsRoutesAndTheCanRouteMatrixInWords) {
    TvcardRun run = run_tvcard({"xbar"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("5 inputs, 2 outputs\n"));
    EXPECT_THAT(run.out, HasSubstr("  input  0  S-Video         related 4  medium "));
    EXPECT_THAT(run.out, HasSubstr("  input  3  tuner audio     related 1  medium "
                                   "{A19DC0E3-3B39-11D1-905F-0000C0CC16BA}, Id 0, Flags 0\n"));
    EXPECT_THAT(run.out, HasSubstr("  output 1  audio decoder   related 0  medium "));
    EXPECT_THAT(run.out, HasSubstr("  output 0 <- input 1 (tuner video)\n"
                                   "  output 1 <- nothing (-1)\n"));
    EXPECT_THAT(run.out, HasSubstr("  -1    no        yes\n"
                                   "   0    yes       no\n"
                                   "   1    yes       no\n"
                                   "   2    yes       no\n"
                                   "   3    no        yes\n"
                                   "   4    no        yes\n"));
}

TEST(TvcardXbar, GivesProgramsTheSameInJson) {
    json doc = json_of(run_tvcard({"--json", "xbar"}));
    ASSERT_EQ(doc["pins"].size(), 7u);
    EXPECT_EQ(doc["pins"][5]["Direction"], "output");
    EXPECT_EQ(doc["pins"][5]["PinType"], 0xC);
    EXPECT_EQ(doc["routes"][0]["IndexInputPin"], 1);
    EXPECT_EQ(doc["routes"][1]["IndexInputPin"], -1);
    ASSERT_EQ(doc["can_route"].size(), 12u);
    unsigned yes = 0;
    for (const json& cell : doc["can_route"])
        yes += cell["CanRoute"].get<bool>() ? 1 : 0;
    EXPECT_EQ(yes, 6u);
    EXPECT_EQ(doc["can_route"][1]["IndexInputPin"], -1);
    EXPECT_EQ(doc["can_route"][1]["CanRoute"], true);
}

struct RouteCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* routes;
    const char* card;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class TvcardRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(TvcardRoute, SetsTheRoutesAndReportsWhatTheCardOutputs) {
    std::vector<std::string> arguments{"route"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    TvcardRun run = run_tvcard(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(GetParam().routes));
    EXPECT_THAT(run.out, HasSubstr(GetParam().card));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, TvcardRoute,
    ::testing::Values(
        RouteCase{"svideo",
                  {"--video", "svideo"},
                  "Output 0 <- input 0 (S-Video)\n",
                  "The card now outputs S-Video (capture input 1)"},
        RouteCase{"composite",
                  {"--video", "composite"},
                  "Output 0 <- input 2 (composite video)\n",
                  "The card now outputs composite video (capture input 3)"},
        RouteCase{"tunerAudio",
                  {"--video", "tuner", "--audio", "tuner"},
                  "Output 0 <- input 1 (tuner video)\nOutput 1 <- input 3 (tuner audio)\n",
                  "The card now outputs tuner video (capture input 2)"},
        RouteCase{"mute", {"--audio", "mute"}, "Output 1 <- nothing (-1)\n", "and muted.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardRoute, RefusesWhatItCannotParse) {
    TvcardRun none = run_tvcard({"route"});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_THAT(none.err, HasSubstr("route needs --video or --audio"));
    TvcardRun bad = run_tvcard({"route", "--video", "hdmi"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_THAT(bad.err, HasSubstr("unknown video source 'hdmi'"));
}

TEST(TvcardRoute, TheVideoRouteIsKeptInTheCrossbarsSettingsFile) {
    std::string file = crossbar_settings(1);
    TvcardRun set = run_tvcard({"--xbar-registry", file, "route", "--video", "composite"});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    EXPECT_THAT(set.err, HasSubstr("saved the crossbar's changed settings to " + file));
    EXPECT_THAT(read_file(file), HasSubstr("\"LastVideoSource\"=dword:00000002"));
    json doc = json_of(run_tvcard({"--json", "--xbar-registry", file, "xbar"}));
    EXPECT_EQ(doc["routes"][0]["IndexInputPin"], 2);
}

TEST(TvcardGraph, WritesTheJoinedGraphForGraphviz) {
    std::string dot = (test_directory() / "card.dot").string();
    TvcardRun run = run_tvcard({"graph", "--dot", dot});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Wrote the graph of 2 filters, 1 joined pin pairs and 7 pins "
                                   "without a partner to " +
                                   dot));
    std::string text = read_file(dot);
    EXPECT_EQ(text.rfind("digraph filters {\n", 0), 0u);
    // The filters in the order they were registered: the crossbar's device starts first.
    EXPECT_THAT(text, HasSubstr("f1 [shape=record, label=\"{tuner (plimtor)\\nKSCATEGORY_TVTUNER|"
                                "{<p0> pin 0 output\\ntuner video|<p1> pin 1 output\\ntuner "
                                "audio}}\"];\n"));
    EXPECT_THAT(text, HasSubstr("  f1:p0 -> f0:p1 [label=\"{A19DC0E0-3B39-11D1-905F-0000C0CC16BA}, "
                                "Id 0, Flags 0\"];\n"));
    EXPECT_THAT(text, HasSubstr("  open0 -> f0:p0 [style=dashed];\n"));
    EXPECT_THAT(text, HasSubstr("  f1:p1 -> open6 [style=dashed];\n"));
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST(TvcardGraph, AFileThatCannotBeWrittenIsAFailure) {
    TvcardRun run = run_tvcard({"graph", "--dot", "/nonexistent-folder/card.dot"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot write the graph to /nonexistent-folder/card.dot"));
}

} // namespace
