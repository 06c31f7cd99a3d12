// Output as it is made and Ctrl-C that stops the command, tvcard run as a
// process with virtual time paced to the wall clock: a watch's lines, a
// scan's rows and a script's commands arrive one by one through a pipe and a
// pseudo-terminal (read with a time-out as they come); Ctrl-C on the command
// line ends watch and wait with what they had and status 130, and in the
// shell it stops the command and the session goes on with the card as it is.
#include "tests/app/tvcard_live.h"
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <thread>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Only a guard against a hang; the timings that matter are measured.
constexpr auto kHang = 20s;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct LiveCase {
    const char* name;
    LiveTvcard::Output output;
    std::vector<std::string> form; // the output option
};

class WatchLive : public ::testing::TestWithParam<LiveCase> {};

// A tracking period is 250 ms: the first poll comes that long after the
// heading, the next one as long after it, while the watch is still running.
TEST_P(WatchLive, EachPollArrivesAsItIsMade) {
    std::vector<std::string> arguments = GetParam().form;
    for (const char* w : {"--realtime", "watch", "4"})
        arguments.push_back(w);
    LiveTvcard tvcard(arguments, GetParam().output);
    const std::string form = GetParam().form.empty() ? "" : GetParam().form[0];
    // A JSON line is a poll; words and CSV have a heading first.
    if (form != "--json") {
        ASSERT_FALSE(tvcard.lines_until(form == "--csv" ? "time_s" : "Watching", kHang).empty());
    }
    const Clock::time_point heading = Clock::now();
    std::optional<std::string> first = tvcard.next_line(kHang);
    ASSERT_TRUE(first);
    const double first_after = seconds_since(heading);
    std::optional<std::string> second = tvcard.next_line(kHang);
    ASSERT_TRUE(second);
    const double second_after = seconds_since(heading);
    if (form == "--json") {
        EXPECT_TRUE(json::parse(*first).contains("poll")) << *first;
        EXPECT_TRUE(json::parse(*second).contains("poll")) << *second;
    } else if (form == "--csv") {
        EXPECT_THAT(*first, ::testing::StartsWith("0.25"));
    } else {
        EXPECT_THAT(*first, HasSubstr("----  quality 0x7FFF"));
    }
    EXPECT_LT(first_after, 1.0);                 // one period, and some slack
    EXPECT_GT(second_after - first_after, 0.15); // a period apart, not in one burst
    EXPECT_EQ(tvcard.wait(0ms), -1);             // and the watch goes on
    tvcard.signal(SIGINT);
    EXPECT_EQ(tvcard.wait(), 130) << tvcard.err();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WatchLive,
    ::testing::Values(LiveCase{"WordsThroughAPipe", LiveTvcard::Output::Pipe, {}},
                      LiveCase{"WordsOnATerminal", LiveTvcard::Output::Terminal, {}},
                      LiveCase{"JsonLinesThroughAPipe", LiveTvcard::Output::Pipe, {"--json"}},
                      LiveCase{"CsvThroughAPipe", LiveTvcard::Output::Pipe, {"--csv"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanLive, EachChannelsRowArrivesWhenItIsDone) {
    LiveTvcard tvcard({"--realtime", "scan", "--mode", "tv", "--first", "2", "--last", "6"},
                      LiveTvcard::Output::Pipe);
    ASSERT_FALSE(tvcard.lines_until("Ch  Frequency", kHang).empty());
    std::optional<std::string> row = tvcard.next_line(kHang);
    ASSERT_TRUE(row);
    EXPECT_THAT(*row, ::testing::StartsWith("  2   55.25 MHz"));
    const Clock::time_point first_row = Clock::now();
    std::vector<std::string> rest = tvcard.lines_until("Locked on", kHang);
    ASSERT_EQ(rest.size(), 5u); // channels 3 to 6 and the summary
    // The other four channels took their settling time after the first row.
    EXPECT_GT(seconds_since(first_row), 0.1);
    EXPECT_EQ(tvcard.wait(), 0) << tvcard.err();
}

TEST(RunLive, EachLinesOutputArrivesBeforeTheNextLineRuns) {
    LiveTvcard tvcard({"--realtime", "run", "-"}, LiveTvcard::Output::Pipe, "wait 1\nstatus\n");
    std::vector<std::string> waited = tvcard.lines_until("Waited 1", kHang);
    ASSERT_FALSE(waited.empty());
    EXPECT_EQ(waited.front(), "> wait 1");
    const Clock::time_point after_wait = Clock::now();
    ASSERT_FALSE(tvcard.lines_until("> status", kHang).empty());
    EXPECT_LT(seconds_since(after_wait), 0.9); // status came right after, not with the wait
    EXPECT_EQ(tvcard.wait(), 0) << tvcard.err();
}

TEST(ShellLive, AWatchInThePipeModeShowsEachPoll) {
    LiveTvcard tvcard({"--realtime", "shell"}, LiveTvcard::Output::Pipe, "watch 2\n");
    ASSERT_FALSE(tvcard.lines_until("Watching", kHang).empty());
    const Clock::time_point heading = Clock::now();
    ASSERT_TRUE(tvcard.next_line(kHang));
    EXPECT_LT(seconds_since(heading), 1.0);
    EXPECT_EQ(tvcard.wait(0ms), -1);
    EXPECT_EQ(tvcard.wait(), 0) << tvcard.err();
}

// Ctrl-C on the command line: what was done so far in the form asked for,
// marked, the trace written, 130.
struct StopCase {
    const char* name;
    std::vector<std::string> arguments; // after --realtime --trace FILE
    const char* started;                // on standard output once it runs
    const char* input = "";
};

class CommandLineCtrlC : public ::testing::TestWithParam<StopCase> {};

TEST_P(CommandLineCtrlC, EndsWithWhatWasDoneAndTheTraceWritten) {
    const std::filesystem::path trace = test_directory() / "stopped.jsonl";
    std::filesystem::remove(trace);
    std::vector<std::string> arguments{"--realtime", "--trace", trace.string()};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    LiveTvcard tvcard(arguments, LiveTvcard::Output::Pipe, GetParam().input);
    ASSERT_FALSE(tvcard.lines_until(GetParam().started, kHang).empty());
    tvcard.signal(SIGINT);
    const std::string rest = tvcard.rest(kHang);
    EXPECT_EQ(tvcard.wait(), 130) << tvcard.err();
    EXPECT_GT(std::filesystem::file_size(trace), 0u);
    const std::string name = std::string(GetParam().name);
    if (name == "WatchInWords") {
        EXPECT_THAT(rest,
                    ::testing::ContainsRegex("Watch interrupted after [0-9]+ poll\\(s\\)\\.\n$"));
        EXPECT_THAT(tvcard.err(), HasSubstr("tvcard: watch interrupted\n"));
    } else if (name == "WatchInJson") {
        std::string last = rest.substr(rest.rfind('{', rest.rfind("\"command\"")));
        json doc = json::parse(last);
        EXPECT_EQ(doc["command"], "watch");
        EXPECT_EQ(doc["interrupted"], true);
        EXPECT_FALSE(doc["polls"].empty());
    } else if (name == "WatchInCsv") {
        EXPECT_THAT(rest, ::testing::ContainsRegex("^([0-9.]+,(true|false),[^\n]*\r\n)*$"));
    } else {
        EXPECT_THAT(rest, HasSubstr(", interrupted after"));
        EXPECT_THAT(rest, ::testing::Not(HasSubstr("> status"))); // the script stops there
        EXPECT_THAT(tvcard.err(), HasSubstr("tvcard: wait interrupted\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLineCtrlC,
    ::testing::Values(StopCase{"WatchInWords", {"watch", "30"}, "0.25"},
                      StopCase{"WatchInJson", {"--json", "watch", "30"}, "\"poll\""},
                      StopCase{"WatchInCsv", {"--csv", "watch", "30"}, "0.25"},
                      StopCase{"WaitInAScript", {"run", "-"}, "> wait 30", "wait 30\nstatus\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCtrlC, StopsTheCommandAndTheSessionGoesOnWithTheCard) {
    LiveTvcard shell({"--realtime", "shell"}, LiveTvcard::Output::Terminal);
    shell.type("tune --channel 27 --mode atsc\r");
    ASSERT_FALSE(shell.lines_until("Acquisition", kHang).empty());
    for (const char* command : {"watch 30\r", "wait 30\r", "scan --mode tv\r"}) {
        shell.type(command);
        const std::string name = std::string(command).substr(0, 4);
        const std::string started = name == "watc"   ? "Watching"
                                    : name == "scan" ? "Ch  Frequency"
                                                     : "";
        if (!started.empty()) {
            ASSERT_FALSE(shell.lines_until(started, kHang).empty()) << command;
        }
        ASSERT_TRUE(shell.next_line(kHang)) << command; // a poll, a row, the echo
        // A wait shows nothing while it runs: give it time to begin.
        if (started.empty())
            std::this_thread::sleep_for(300ms);
        shell.type("\x03");
        const char* marked = name == "watc"   ? "Watch interrupted after"
                             : name == "scan" ? "ocked" // its summary, after the rows so far
                                              : ", interrupted after";
        ASSERT_FALSE(shell.lines_until(marked, kHang).empty()) << command;
    }
    EXPECT_THAT(shell.err(), HasSubstr("tvcard: scan interrupted after channel"));
    EXPECT_THAT(shell.err(), HasSubstr("tvcard: watch interrupted\n"));
    // The card is as the last command left it: the scan's channel.
    shell.type("status\r");
    std::vector<std::string> status = shell.lines_until("InputIndex", kHang);
    std::string shown;
    for (const std::string& line : status)
        shown += line + "\n";
    EXPECT_THAT(shown, HasSubstr("CurrentFrequency   "));
    EXPECT_THAT(shown, ::testing::Not(HasSubstr("no frequency set yet")));
    EXPECT_THAT(shown, ::testing::ContainsRegex("Mode +[0-9]+ \\(TV\\)"));
    shell.type("exit\r");
    EXPECT_EQ(shell.wait(), 0) << shell.err();
}

// A Ctrl-C that reaches the shell between commands (just after Enter, before
// the command has begun) stops the command it starts; the session goes on.
// The interrupt is sent at the prompt, where the terminal would take Ctrl-C as
// a key, so that it is the signal, not the key, that the shell must handle.
TEST(ShellCtrlC, AnInterruptBetweenCommandsStopsTheNextCommandNotTheSession) {
    LiveTvcard shell({"--realtime", "shell"}, LiveTvcard::Output::Terminal);
    ASSERT_TRUE(shell.shows("tvcard [tv ", kHang));
    shell.signal(SIGINT);
    shell.type("wait 30\r");
    ASSERT_FALSE(shell.lines_until(", interrupted after", kHang).empty()) << shell.err();
    shell.type("status\r");
    EXPECT_FALSE(shell.lines_until("InputIndex", kHang).empty());
    shell.type("exit\r");
    EXPECT_EQ(shell.wait(), 0) << shell.err();
}

} // namespace
