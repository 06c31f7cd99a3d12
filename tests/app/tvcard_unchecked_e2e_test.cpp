// tvcard's --unchecked run as a process: values that tvcard would refuse go
// through the class driver as they are, and the driver's own answer by name,
// what it stores and what reached the bus are what the user sees; the bus
// trace written beside it agrees.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

struct UncheckedCase {
    const char* name;
    std::vector<std::string> command;
    std::vector<std::string> said;         // in order, each on standard output
    std::vector<std::string> traced;       // in the text trace of the run
    std::vector<std::string> never_traced; // nowhere in it
};

class TvcardUnchecked : public ::testing::TestWithParam<UncheckedCase> {};

TEST_P(TvcardUnchecked, ShowsTheDriversAnswerAndWhatWentOnTheBus) {
    const UncheckedCase& c = GetParam();
    const auto trace = test_directory() / "bus.txt";
    std::vector<std::string> arguments = {"--trace", trace.string()};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    TvcardRun run = run_tvcard(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::size_t from = 0;
    for (const std::string& line : c.said) {
        std::size_t at = run.out.find(line, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
        from = at + line.size();
    }
    const std::string traced = read_file(trace);
    for (const std::string& line : c.traced)
        EXPECT_THAT(traced, HasSubstr(line));
    for (const std::string& line : c.never_traced)
        EXPECT_THAT(traced, Not(HasSubstr(line)));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TvcardUnchecked,
    ::testing::Values(
        UncheckedCase{"FrequencyBelowTheRange",
                      {"tune", "--unchecked", "5MHz"},
                      {"The tuner driver answered KSPROPERTY_TUNER_FREQUENCY 5000000 with "
                       "STATUS_INVALID_PARAMETER (0xC000000D).\n",
                       "On the bus: nothing.\n"},
                      {},
                      {" W C2 "}},
        UncheckedCase{"FrequencyAboveTheRange",
                      {"tune", "--unchecked", "900MHz"},
                      {"KSPROPERTY_TUNER_FREQUENCY 900000000 with STATUS_INVALID_PARAMETER",
                       "On the bus: nothing.\n"},
                      {},
                      {" W C2 "}},
        UncheckedCase{
            "UnknownModeIsStoredAndSetsUpTheDemodulator",
            {"mode", "--unchecked", "7"},
            {"The tuner driver answered KSPROPERTY_TUNER_MODE 7 with STATUS_SUCCESS.\n",
             "(KSPROPERTY_TUNER_MODE 7)", "On the bus:\n",
             "tuner GPIO write mask 00000008 value 00000000", "tuner S W 14 A 86 A 01 A P"},
            {"tuner GPIO write mask 00000008 value 00000000", "tuner S W 14 A 86 A 01 A P"},
            {}},
        UncheckedCase{"UnknownModeThenAFrequency",
                      {"tune", "--unchecked", "--mode", "0x20", "--channel", "3"},
                      {"KSPROPERTY_TUNER_MODE 32 with STATUS_SUCCESS.\n",
                       "KSPROPERTY_TUNER_FREQUENCY 61250000 with STATUS_SUCCESS.\n",
                       "PLL writes to the tuner at "},
                      {"tuner S W C2 A 06 A"},
                      {}},
        UncheckedCase{"InputTheTunerDoesNotHave",
                      {"input", "--unchecked", "5"},
                      {"KSPROPERTY_TUNER_INPUT 5 with STATUS_SUCCESS.\n",
                       "(KSPROPERTY_TUNER_INPUT 5)", "On the bus: nothing.\n"},
                      {},
                      {}},
        UncheckedCase{"RouteFromAPinTheCrossbarDoesNotHave",
                      {"route", "--unchecked", "--video", "9"},
                      {"KSPROPERTY_CROSSBAR_ROUTE input 9 (no such pin) to output 0 with "
                       "STATUS_SUCCESS, CanRoute 0 (it changed nothing).\n",
                       "Output 0 <- input 1 (tuner video)\n", "On the bus: nothing.\n"},
                      {},
                      {}},
        UncheckedCase{"AudioRouteByIndexStillSwitchesTheProcessor",
                      {"route", "--unchecked", "--audio", "3"},
                      {"KSPROPERTY_CROSSBAR_ROUTE input 3 (tuner audio) to output 1 with "
                       "STATUS_SUCCESS, CanRoute 1.\n",
                       "Output 1 <- input 3 (tuner audio)\n", "On the bus:\n", "crossbar S W 80 A"},
                      {"crossbar S W 80 A"},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardUncheckedJson, GivesTheRefusalAndAnEmptyBus) {
    TvcardRun run = run_tvcard({"--json", "tune", "--unchecked", "5MHz"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["unchecked"], true);
    EXPECT_EQ(doc["tuned"], false);
    EXPECT_EQ(doc["bus"], json::array());
    ASSERT_EQ(doc["requests"].size(), 1u);
    EXPECT_EQ(doc["requests"][0]["property"], "KSPROPERTY_TUNER_FREQUENCY");
    EXPECT_EQ(doc["requests"][0]["status"], "STATUS_INVALID_PARAMETER");
}

TEST(TvcardUncheckedJson, ListsTheBusEventsOfAnUnknownMode) {
    TvcardRun run = run_tvcard({"--json", "mode", "--unchecked", "7"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["properties"]["KSPROPERTY_TUNER_MODE"]["record"]["Mode"], 7);
    ASSERT_FALSE(doc["bus"].empty());
    EXPECT_THAT(doc["bus"][0]["line"].get<std::string>(), HasSubstr("tuner GPIO open"));
}

// Without the option tvcard still checks first, and the driver never sees it.
TEST(TvcardUncheckedShell, IsAnOptionOfTheShellsLinesAndOnlyThere) {
    TvcardRun run = run_tvcard({"shell"}, "tune 5MHz\ntune --unchecked 5MHz\nmode --unchecked 7\n");
    EXPECT_THAT(run.err, HasSubstr("is outside the tuner's range"));
    EXPECT_THAT(run.out, HasSubstr("KSPROPERTY_TUNER_FREQUENCY 5000000 with "
                                   "STATUS_INVALID_PARAMETER (0xC000000D).\n"
                                   "On the bus: nothing.\n"));
    EXPECT_THAT(run.out, HasSubstr("(KSPROPERTY_TUNER_MODE 7)"));
}

TEST(TvcardUncheckedUsage, ANumberNeedsTheOption) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"mode", "7"},
                                               {"input", "5"},
                                               {"tune", "--mode", "7", "--channel", "3"},
                                               {"route", "--video", "9"},
                                               {"mode", "--unchecked", "seven"},
                                               {"route", "--unchecked", "--video", "-2"}}) {
        TvcardRun run = run_tvcard(command);
        EXPECT_EQ(run.exit_code, 2) << command[0] << " " << command[1] << "\n" << run.err;
    }
}

} // namespace
