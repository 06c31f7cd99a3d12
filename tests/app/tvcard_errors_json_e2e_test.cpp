// Failures as programs read them and output that is checked, tvcard run as a
// process: with --json every failure is one JSON object on standard output
// (the words still on standard error); a standard output that cannot be
// written is an error, a reader that closes the pipe an end without a word;
// and each exit status the manual lists, brought about for real.
#include "tests/app/tvcard_live.h"
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <set>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
using namespace std::chrono_literals;

std::string registry_with_address(unsigned address) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    char values[256];
    std::snprintf(values, sizeof values,
                  "\"TunerType\"=dword:00000005\n\"TunerBrand\"=dword:00000006\n"
                  "\"TunerI2CAddress\"=dword:%08x\n\"TunerInput\"=dword:00000000\n"
                  "\"TunerMode\"=dword:00000001\n",
                  address);
    return "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\n[" + key + "\\DriverData]\n" +
           values;
}

struct JsonFailure {
    const char* name;
    std::vector<std::string> arguments; // "@typo.txt", "@c0.reg": test files
    int exit_code;
    const char* error;   // in the object's "error" and on standard error
    const char* partial; // a key of the command's result up to the failure, or ""
};

class TvcardJsonFailures : public ::testing::TestWithParam<JsonFailure> {};

TEST_P(TvcardJsonFailures, AreOneObjectOnStandardOutputAndWordsOnStandardError) {
    const JsonFailure& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) {
        if (a == "@typo.txt")
            arguments.push_back(write_file("typo.txt", "caps\ntuen 3\n").string());
        else if (a == "@c0.reg")
            arguments.push_back(write_file("c0.reg", registry_with_address(0xC0)).string());
        else
            arguments.push_back(a);
    }
    TvcardRun run = run_tvcard(arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.error));
    json doc = json::parse(run.out); // throws, failing the test, unless one document
    ASSERT_TRUE(doc.is_object()) << run.out;
    EXPECT_THAT(doc["error"].get<std::string>(), HasSubstr(c.error));
    EXPECT_FALSE(doc["hint"].get<std::string>().empty());
    EXPECT_EQ(doc["exit_status"], c.exit_code);
    if (*c.partial) {
        EXPECT_TRUE(doc.contains(c.partial)) << doc.dump(2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TvcardJsonFailures,
    ::testing::Values(
        JsonFailure{"DriverRefusesTheFrequency",
                    {"--json", "tune", "900MHz"},
                    1,
                    "frequency 900000000 Hz (900 MHz) is outside the tuner's range",
                    ""},
        JsonFailure{"NothingAnswersThePllWrite",
                    {"--json", "--registry", "@c0.reg", "tune", "--channel", "3"},
                    1,
                    "the tuner driver could not tune 61250000 Hz",
                    "pll_writes"},
        JsonFailure{"UnknownOption", {"--bogus", "info", "--json"}, 2, "unknown option", ""},
        JsonFailure{"MalformedValue", {"--json", "watch", "soon"}, 2, "watch needs a span", ""},
        JsonFailure{"ScriptLineThatDoesNotParse",
                    {"--json", "run", "@typo.txt"},
                    2,
                    "typo.txt:2: unknown command 'tuen'",
                    ""},
        JsonFailure{"SettingsFileMissing",
                    {"--json", "--registry", "/nonexistent/tuner.reg", "info"},
                    2,
                    "/nonexistent/tuner.reg",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardJsonFailures, AScriptKeepsItsResultsAndTheFailingLine) {
    std::string script = write_file("range.txt", "mode tv\ntune 900MHz\n").string();
    TvcardRun run = run_tvcard({"--json", "run", script});
    ASSERT_EQ(run.exit_code, 1);
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["results"].size(), 1u);
    EXPECT_EQ(doc["error"]["line"], 2);
    EXPECT_EQ(doc["exit_status"], 1);
    EXPECT_THAT(doc["hint"].get<std::string>(), HasSubstr("55250000"));
}

TEST(TvcardJsonFailures, TheShellGivesEachFailedLineAsAnObjectAndGoesOn) {
    TvcardRun run = run_tvcard({"--json", "shell"}, "tune --chanel 3\ntune 900MHz\nstatus\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<json> docs;
    for (std::string line; std::getline(lines, line);)
        docs.push_back(json::parse(line));
    ASSERT_EQ(docs.size(), 3u) << run.out;
    EXPECT_EQ(docs[0]["exit_status"], 2);
    EXPECT_THAT(docs[0]["hint"].get<std::string>(), HasSubstr("Did you mean '--channel'?"));
    EXPECT_EQ(docs[1]["exit_status"], 1);
    EXPECT_EQ(docs[1]["line"], "tune 900MHz");
    EXPECT_EQ(docs[2]["command"], "status");
}

TvcardRun in_bash(const std::string& command) {
    return run_program("/bin/bash", {"-c", command, TVCARD_EXE}, test_directory(),
                       {"TVCARD_DEVICE_STORE=/nonexistent-store"});
}

TEST(TvcardStandardOutput, AFullDiskIsAnError) {
    for (const char* command : {"\"$0\" scan --first 2 --last 5 > /dev/full",
                                "\"$0\" --csv scan --first 2 --last 5 > /dev/full",
                                "\"$0\" --json info > /dev/full", "\"$0\" --help > /dev/full"}) {
        TvcardRun run = in_bash(command);
        EXPECT_EQ(run.exit_code, 1) << command;
        EXPECT_THAT(run.err, HasSubstr("tvcard: cannot write to standard output: No space left on "
                                       "device\n"))
            << command;
    }
}

TEST(TvcardStandardOutput, AReaderThatClosesThePipeEndsTvcardQuietly) {
    TvcardRun run = in_bash("set -o pipefail; \"$0\" watch 3600 | head -3");
    EXPECT_EQ(run.exit_code, 141);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
}

// Each exit status of the manual, and how a user meets it.
struct ExitCase {
    int status;
    const char* bash; // "$0" is tvcard
};

const ExitCase kExitCases[] = {
    {0, "\"$0\" info"},
    {1, "\"$0\" --trace /nonexistent/bus.txt info"},
    {1, "\"$0\" scan --first 2 --last 3 --svg /nonexistent/scan.svg"},
    {1, "\"$0\" graph --dot /nonexistent/graph.dot"},
    {1, "\"$0\" --csv scan --first 2 --last 3 > /dev/full"},
    {1, "\"$0\" tune 40MHz"},
    {2, "\"$0\" --bogus info"},
    {2, "\"$0\" --trace bus.pcap info"},
    {130, "\"$0\" --realtime scan --mode tv --progress 2> err.txt & pid=$!; "
          "until grep -q 'ch 2 ' err.txt 2>/dev/null; do sleep 0.05; done; "
          "kill -INT $pid; wait $pid"},
    {141, "set -o pipefail; \"$0\" watch 3600 | head -1"},
};

TEST(TvcardExitStatus, EveryCaseExitsAsTheTableSays) {
    for (const ExitCase& c : kExitCases) {
        TvcardRun run = in_bash(c.bash);
        EXPECT_EQ(run.exit_code, c.status) << c.bash << "\n" << run.err;
    }
}

// The manual's EXIT STATUS section lists exactly the statuses above.
TEST(TvcardExitStatus, TheManualListsTheStatusesOfTheTable) {
    std::ifstream manual(TVCARD_MANUAL);
    std::string text((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
    std::size_t from = text.find(".SH \"EXIT STATUS\"");
    ASSERT_NE(from, std::string::npos);
    std::size_t to = text.find(".SH", from + 1);
    std::string section = text.substr(from, to - from);
    std::set<int> listed;
    std::regex term(R"(\.TP\n\\fB([0-9]+)\\fR)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), term);
         it != std::sregex_iterator(); ++it)
        listed.insert(std::stoi((*it)[1]));
    std::set<int> tested;
    for (const ExitCase& c : kExitCases)
        tested.insert(c.status);
    EXPECT_EQ(listed, tested);
}

TEST(TvcardVersion, NamesTheProjectVersionAndTheSourceRevision) {
    for (const char* option : {"--version", "-V"}) {
        TvcardRun run = run_tvcard({option});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out,
                    ::testing::MatchesRegex("tvcard " TVCARD_PROJECT_VERSION
                                            " \\(revision ([0-9a-f]+(-dirty)?|unknown)\\)\n"));
    }
}

} // namespace
