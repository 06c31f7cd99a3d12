// Fault plans that say what they did, run as a process: faults that can never
// fire are warned of at load, a summary tells how often each fired and where,
// in words and JSON, and on a terminal the drivers' repeated lines fold to one
// and a count (never into a pipe, nor with --debug-level).
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

std::string summary_plan_file(const std::string& faults) {
    return write_file("plan.json", "{ \"faults\": [ " + faults + " ] }").string();
}

struct WarningCase {
    const char* name;
    std::string fault;
    std::string warning; // empty: none
};

class TvcardFaultWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(TvcardFaultWarnings, SayAtLoadWhatCanNeverFireAndWhy) {
    const WarningCase& c = GetParam();
    TvcardRun run = run_tvcard({"--faults", summary_plan_file(c.fault), "caps"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    if (c.warning.empty()) {
        EXPECT_THAT(run.err, Not(HasSubstr("warning")));
    } else {
        EXPECT_THAT(run.err, HasSubstr("tvcard: warning: fault [0] "));
        EXPECT_THAT(run.err, HasSubstr(c.warning));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TvcardFaultWarnings,
    ::testing::Values(
        WarningCase{"ValueNoDriverReads",
                    R"({ "kind": "registry", "value": "DebugLevel", "effect": "missing" })",
                    "registry DebugLevel missing at 1 can never fire: no driver reads a "
                    "DriverData value \"DebugLevel\""},
        WarningCase{"ValueTheNamedClientDoesNotRead",
                    R"({ "kind": "registry", "value": "TunerType", "effect": "missing",
                         "client": "crossbar" })",
                    "can never fire: the crossbar driver does not read \"TunerType\" (it reads "
                    "LastVideoSource, AudioType)"},
        WarningCase{"AddressNothingAnswersAt", R"({ "kind": "i2c_nack", "device": "0xA0" })",
                    "i2c_nack address of 0xA0 at 1 can never fire: nothing answers at 0x50 (A0) "
                    "on this card"},
        WarningCase{"ImageThatIsNotLoaded", R"({ "kind": "allocation", "image": "sedrin" })",
                    "can never fire: no image \"sedrin\" is loaded"},
        WarningCase{"VideoCommandOfTheTuner",
                    R"({ "kind": "query", "interface": "video_command", "client": "tuner",
                         "answer": "not_answered" })",
                    "can never fire: only the crossbar driver sends the video-source command"},
        WarningCase{"AFaultThatCanFire",
                    R"({ "kind": "registry", "value": "tunertype", "effect": "missing" })", ""},
        WarningCase{"AnAddressThatAnswers", R"({ "kind": "i2c_nack", "device": "0xC2" })", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardFaultWarningsJson, AreAMemberOfTheDocument) {
    TvcardRun run = run_tvcard(
        {"--json", "--faults",
         summary_plan_file(R"({ "kind": "registry", "value": "Bogus", "effect": "missing" })"),
         "caps"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    ASSERT_EQ(doc["fault_warnings"].size(), 1u);
    EXPECT_EQ(doc["fault_warnings"][0]["fault"], 0);
    EXPECT_THAT(doc["fault_warnings"][0]["warning"].get<std::string>(),
                HasSubstr("can never fire"));
}

TEST(TvcardFaultWarningsShell, ComeWithTheFaultsLoadedThere) {
    const std::string plan = summary_plan_file(R"({ "kind": "i2c_nack", "device": "0xA0" })");
    TvcardRun run = run_tvcard({"shell"}, "faults load " + plan + "\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Warning: fault [0] i2c_nack address of 0xA0 at 1 can never "
                                   "fire: nothing answers at 0x50 (A0) on this card\n"));
}

const char* kEveryPllData =
    R"({ "kind": "i2c_nack", "byte": "data", "device": "0xC2", "count": 0 },
       { "kind": "registry", "value": "TunerMode", "effect": "missing" },
       { "kind": "registry", "value": "AudioType", "effect": "missing", "at": 5 })";

TEST(TvcardFaultSummary, TellsHowOftenEachFaultFiredAndWhere) {
    TvcardRun run =
        run_tvcard({"--faults", summary_plan_file(kEveryPllData), "tune", "--channel", "3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("tvcard: what the fault plan did: 2 of 3 faults fired, 17 "
                                   "times in all\n"
                                   "  [0] i2c_nack data of 0xC2 every time: 16 times, from "));
    EXPECT_THAT(run.err, HasSubstr("      16x tuner W C2: data byte B0 not acknowledged\n"
                                   "  [1] registry TunerMode missing at 1: once, at "));
    EXPECT_THAT(run.err, HasSubstr("      1x tuner \"TunerMode\" answered missing\n"
                                   "  [2] registry AudioType missing at 5: never fired\n"));
}

TEST(TvcardFaultSummary, IsInTheJsonWithTheFiringsAsBefore) {
    const std::string plan =
        summary_plan_file(R"({ "kind": "i2c_nack", "byte": "data", "device": "0xC2", "count": 3 },
                     { "kind": "registry", "value": "TunerMode", "effect": "missing" },
                     { "kind": "registry", "value": "AudioType", "effect": "missing", "at": 5 })");
    TvcardRun run = run_tvcard({"--json", "--faults", plan, "tune", "--channel", "3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    ASSERT_EQ(doc["faults_summary"].size(), 3u);
    EXPECT_EQ(doc["faults_summary"][0]["fired"], 3);
    EXPECT_EQ(doc["faults_summary"][0]["where"][0]["count"], 3);
    EXPECT_EQ(doc["faults_summary"][0]["where"][0]["detail"],
              "tuner W C2: data byte B0 not acknowledged");
    EXPECT_LT(doc["faults_summary"][0]["first_100ns"].get<long long>(),
              doc["faults_summary"][0]["last_100ns"].get<long long>());
    EXPECT_EQ(doc["faults_summary"][2]["fired"], 0);
    EXPECT_FALSE(doc["faults_summary"][2].contains("first_100ns"));
    EXPECT_EQ(doc["faults_summary"][1]["fired"], 1);
    EXPECT_EQ(doc["faults_fired"].size(), 4u);
}

TEST(TvcardFaultSummary, TheListOfFiringsStopsAtTwentyLines) {
    // Two failed tunes of sixteen tries each.
    TvcardRun run = run_tvcard(
        {"--faults", summary_plan_file(R"({ "kind": "i2c_nack", "device": "0xC2", "count": 0 })"),
         "shell"},
        "tune --channel 3\ntune --channel 4\n");
    EXPECT_THAT(run.err, HasSubstr("occurrence 20 at "));
    EXPECT_THAT(run.err, Not(HasSubstr("occurrence 21 at ")));
    EXPECT_THAT(run.err, HasSubstr("  ... and 12 more (the summary counts them all)\n"));
    EXPECT_THAT(run.err, HasSubstr("fault fired, 32 times in all\n"));
}

// tvcard on a pseudo-terminal: standard output and error both go to it.
std::string run_on_terminal(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_text{TVCARD_EXE};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string store = "TVCARD_DEVICE_STORE=" + (test_directory() / "no-store").string();
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::putenv(store.data());
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || ::poll(&fd, 1, 1000) < 0)
            break;
        char buffer[4096];
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // the child is gone: EIO on the master
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return screen;
}

TEST(TvcardDriverLines, FoldOnATerminal) {
    const std::string plan = summary_plan_file(
        R"({ "kind": "i2c_nack", "byte": "data", "device": "0xC2", "count": 0 })");
    std::string screen = run_on_terminal({"--faults", plan, "tune", "--channel", "3"});
    EXPECT_THAT(screen, HasSubstr("I2CWrite() followon write failed bResult = 3\r\n"
                                  "  [the line above 15 more times]\r\n"));
}

TEST(TvcardDriverLines, DoNotFoldWithADebugLevelOnATerminal) {
    const std::string plan = summary_plan_file(
        R"({ "kind": "i2c_nack", "byte": "data", "device": "0xC2", "count": 0 })");
    std::string screen =
        run_on_terminal({"--debug-level", "-1", "--faults", plan, "tune", "--channel", "3"});
    EXPECT_THAT(screen, Not(HasSubstr("[the line above")));
    EXPECT_THAT(screen, HasSubstr("I2CWrite() followon write failed bResult = 3\r\n"
                                  "I2CWrite() followon write failed bResult = 3\r\n"));
}

TEST(TvcardDriverLines, DoNotFoldIntoAPipe) {
    const std::string plan = summary_plan_file(
        R"({ "kind": "i2c_nack", "byte": "data", "device": "0xC2", "count": 0 })");
    TvcardRun run = run_tvcard({"--faults", plan, "tune", "--channel", "3"});
    EXPECT_THAT(run.err, Not(HasSubstr("[the line above")));
    std::size_t lines = 0;
    for (std::size_t at = run.err.find("followon write failed"); at != std::string::npos;
         at = run.err.find("followon write failed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 16u);
}

} // namespace
