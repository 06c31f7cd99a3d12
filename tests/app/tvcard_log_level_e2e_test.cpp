// tvcard's log LEVEL as a user meets it, tvcard run as a process: the drivers'
// DebugLevel changed between two lines of a script or the shell, so that the
// next command prints at that level and the one after log -1 prints nothing;
// a tracking thread that is already running follows the change; log alone says
// where each driver stands; a level the drivers do not know is a usage error.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::size_t occurrences_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What the tuner prints for "tune --channel 3 --input inside" on the built-in
// card (a Philips 1236D in TV mode): the input change, then the frequency.
const std::string kTuneInsideAtTrace = "plimtor: TunerSetTunerInput\n"
                                       "plimtor: TunerSetPhilips1236DCntrlBytes\n"
                                       "plimtor: Tuner Input = inside connector, Tuner Mode = TV\n"
                                       "plimtor: TunerSetFrequency(61250000)\n";
const std::string kTuneInsideAtDetail = "plimtor: TunerSetTunerInput\n"
                                        "plimtor: Philips 1236 tuner\n"
                                        "plimtor: TunerSetPhilips1236DCntrlBytes\n"
                                        "plimtor: ulTunerInput = 1\n"
                                        "plimtor: ulTunerMode  = 1\n"
                                        "plimtor: Tuner Input = inside connector, Tuner Mode = TV\n"
                                        "plimtor: TunerSetFrequency(61250000)\n";

struct LevelCase {
    const char* name;
    const char* level;
    std::string printed; // all the script leaves on standard error
};

class LogLevelInAScript : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LogLevelInAScript, TheNextTunePrintsAtThatLevelAndLogMinusOneSilencesTheOne) {
    const LevelCase& c = GetParam();
    const auto script =
        write_file(std::string("level_") + c.name + ".tvc",
                   std::string("log ") + c.level +
                       "\ntune --channel 3 --input inside\nlog -1\ntune --channel 4 --input "
                       "outside\n");
    TvcardRun run = run_tvcard({"run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The boot before the first line is silent, and so is the second tune.
    EXPECT_EQ(run.err, c.printed);
    EXPECT_THAT(run.out, HasSubstr(std::string("> log ") + c.level + "\nSet DebugLevel to " +
                                   c.level + " in plimtor (tuner) and vandik (crossbar)."));
    EXPECT_THAT(run.out, HasSubstr("Tuned 67250000 Hz (67.25 MHz), channel 4"));
}

INSTANTIATE_TEST_SUITE_P(Levels, LogLevelInAScript,
                         ::testing::Values(LevelCase{"Silent", "-1", ""},
                                           LevelCase{"Trace", "0", kTuneInsideAtTrace},
                                           LevelCase{"Detail", "1", kTuneInsideAtDetail},
                                           // The tuner has nothing above its details; a tune sends
                                           // the crossbar nothing.
                                           LevelCase{"CrossbarTrace", "2", kTuneInsideAtDetail}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogLevel, TheCrossbarsTraceLinesNeedLevelTwo) {
    const auto script =
        write_file("crossbar_levels.tvc",
                   "log 1\nroute --video composite\nlog 2\nroute --video tuner\nlog -1\n");
    TvcardRun run = run_tvcard({"run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("morvid: AdapterReceivePacket()\n"
                                   "morvid: AdapterSetXBarProperty()\n"
                                   "morvid: SetXBarRoute()\n"
                                   "morvid: CanRoute()\n"));
    // Only the second route was heard: at level 1 a route that works says nothing.
    EXPECT_EQ(occurrences_of(run.err, "morvid: SetXBarRoute()\n"), 1u) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("morvid (error)")));
}

TEST(LogLevel, ARunningTrackingThreadFollowsTheNewLevel) {
    // The thread starts at -1 with the first tune; log 0 reaches it in its
    // tracking loop, and log -1 silences its stop and the second tune.
    const auto script = write_file(
        "tracking.tvc", "mode atsc\ntune --channel 14\nlog 0\nwait 1\nlog -1\ntune --channel 27\n");
    TvcardRun run = run_tvcard({"run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("plimtor: In status bit tracking loop\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("TunerSetFrequency(471250000)")));
    EXPECT_THAT(run.err, Not(HasSubstr("DemodNxtWaveExit()")));
    EXPECT_THAT(run.err, Not(HasSubstr("TunerSetFrequency(549250000)")));
}

TEST(LogLevel, LogAloneSaysEachDriversLevelAndTheEcho) {
    const auto script = write_file("state.tvc", "log\nlog off\nlog\nlog -1\nlog off\nlog 1\n"
                                                "tune --channel 3 --input inside\n");
    TvcardRun run = run_tvcard({"--debug-level", "0", "run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string echo = "The drivers' debug output on standard error is ";
    EXPECT_THAT(run.out, HasSubstr("> log\nDebugLevel is 0 in plimtor (tuner) and 0 in vandik "
                                   "(crossbar). " +
                                   echo + "on.\n"));
    EXPECT_THAT(run.out, HasSubstr("> log off\nDebugLevel is 0 in plimtor (tuner) and 0 in "
                                   "vandik (crossbar). " +
                                   echo + "off; 'log on' shows their messages again.\n"));
    EXPECT_THAT(run.out, HasSubstr("> log -1\nSet DebugLevel to -1 in plimtor (tuner) and vandik "
                                   "(crossbar). " +
                                   echo + "off; at DebugLevel -1 they print nothing anyway.\n"));
    // A level asked for is meant to be seen: log 1 switches the echo back on.
    EXPECT_THAT(run.out, HasSubstr("> log 1\nSet DebugLevel to 1 in plimtor (tuner) and vandik "
                                   "(crossbar). " +
                                   echo + "on.\n"));
    // The boot printed at 0 with the echo on; the tune at 1 after it.
    EXPECT_THAT(run.err, HasSubstr(kTuneInsideAtDetail));
    EXPECT_EQ(run.err.rfind(kTuneInsideAtDetail), run.err.size() - kTuneInsideAtDetail.size());
}

TEST(LogLevel, GivesEachDriversLevelInJson) {
    const auto script = write_file("json.tvc", "log 1\nlog\n");
    TvcardRun run = run_tvcard({"--json", "run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);
    const nlohmann::json levels = {{"tuner", 1}, {"crossbar", 1}};
    EXPECT_EQ(
        doc["results"][0]["output"],
        (nlohmann::json{{"command", "log"}, {"on", true}, {"debug_level", levels}, {"set", 1}}));
    EXPECT_EQ(doc["results"][1]["output"],
              (nlohmann::json{{"command", "log"}, {"on", true}, {"debug_level", levels}}));
}

struct BadLevelCase {
    const char* name;
    const char* line;
    const char* message;
};

const BadLevelCase kBadLevels[] = {
    {"AboveTheCrossbarsTrace", "log 3", "log takes on, off or a level -1, 0, 1 or 2, not '3'"},
    {"BelowSilent", "log -2", "log takes on, off or a level -1, 0, 1 or 2, not '-2'"},
    {"AWord", "log loud", "log takes on, off or a level -1, 0, 1 or 2, not 'loud'"},
    {"AFraction", "log 1.5", "log takes on, off or a level -1, 0, 1 or 2, not '1.5'"},
    {"TwoValues", "log 1 2", "log takes one value, on, off or a level"},
};

class BadLogLevel : public ::testing::TestWithParam<BadLevelCase> {};

TEST_P(BadLogLevel, StopsAScriptBeforeTheCardBoots) {
    const BadLevelCase& c = GetParam();
    const auto script =
        write_file(std::string("bad_") + c.name + ".tvc", std::string(c.line) + "\nstatus\n");
    TvcardRun run = run_tvcard({"run", script.string()});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("tvcard: " + script.string() + ":1: " + c.message + "\n"));
    // The hint names the levels and what each shows.
    EXPECT_THAT(run.err, HasSubstr("  Write it as: log [on|off|LEVEL], LEVEL one of -1"));
    EXPECT_EQ(run.out, "") << "nothing ran";
}

TEST_P(BadLogLevel, IsReportedByTheShellWhichGoesOn) {
    const BadLevelCase& c = GetParam();
    TvcardRun run = run_tvcard({"shell"}, std::string(c.line) + "\nlog\n");
    EXPECT_EQ(run.exit_code, 0) << run.err; // a failed line does not fail the shell
    EXPECT_THAT(run.err, HasSubstr(std::string("tvcard: ") + c.message + "\n"));
    // The levels are as they were.
    EXPECT_THAT(run.out, HasSubstr("DebugLevel is -1 in plimtor (tuner) and -1 in vandik"));
}

INSTANTIATE_TEST_SUITE_P(Values, BadLogLevel, ::testing::ValuesIn(kBadLevels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogLevel, TheShellSetsItBetweenTwoLines) {
    TvcardRun run = run_tvcard(
        {"shell"}, "tune --channel 3 --input inside\nlog 1\ntune --channel 3 --input inside\n"
                   "log -1\ntune --channel 3 --input inside\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, kTuneInsideAtDetail);
}

TEST(LogLevel, IsRefusedOnTheCommandLineWhereDebugLevelDoesIt) {
    TvcardRun run = run_tvcard({"log", "1"});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr("--debug-level"));
    EXPECT_EQ(run.out, "");
}

} // namespace
