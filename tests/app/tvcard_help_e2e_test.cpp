// tvcard's help run as a process: a page for every command and topic, the
// overview pointing to them, errors for what has no page, and every example
// file and command line of every page carried out as the page shows it, so
// the text and what tvcard does cannot drift apart. The manual page is
// checked against the help it is made from, and rendered when man is there.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::vector<std::string> kCommands = {"info",  "caps", "status", "regs",  "tune", "mode",
                                            "input", "wait", "scan",   "watch", "xbar", "route",
                                            "graph", "run",  "shell",  "help"};
const std::vector<std::string> kTopics = {"card", "air", "registry", "faults", "traces", "scripts"};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string last_line(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    return lines.empty() ? "" : lines.back();
}

// What a page shows to be tried: files to write and command lines to run,
// in the order they stand.
struct PageItem {
    bool is_file = false;
    std::string name;     // a file's name
    std::string contents; // a file's text, or the command line
    int exit_code = 0;    // a command's, from its "# exits N"
};

std::vector<PageItem> items_of(const std::string& page) {
    static const std::regex exits(R"(#\s*exits\s+(\d+)\s*$)");
    std::vector<PageItem> items;
    std::vector<std::string> lines = lines_of(page);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("  $ ", 0) == 0) {
            PageItem item{false, "", line.substr(4), 0};
            std::smatch match;
            if (std::regex_search(item.contents, match, exits))
                item.exit_code = std::stoi(match[1]);
            items.push_back(item);
        } else if (line.rfind("  File ", 0) == 0 && line.back() == ':') {
            PageItem file{true, line.substr(7, line.size() - 8), "", 0};
            std::vector<std::string> body;
            while (i + 1 < lines.size() &&
                   (lines[i + 1].empty() || lines[i + 1].rfind("    ", 0) == 0))
                body.push_back(lines[++i].empty() ? "" : lines[i].substr(4));
            while (!body.empty() && body.back().empty())
                body.pop_back();
            for (const std::string& b : body)
                file.contents += b + "\n";
            items.push_back(file);
        }
    }
    return items;
}

std::string tvcard_directory() {
    return std::filesystem::path(TVCARD_EXE).parent_path().string();
}

// A command line of a page run by the shell as a user would type it, with
// tvcard on the PATH and the host's device store out of the way.
TvcardRun run_line(const std::string& line, const std::filesystem::path& directory) {
    const char* path = std::getenv("PATH");
    return run_program("/bin/sh", {"-c", line}, directory,
                       {"PATH=" + tvcard_directory() + ":" + (path ? path : "/usr/bin:/bin"),
                        "TVCARD_DEVICE_STORE=" + (directory / "no-device-store").string()});
}

struct ExampleRun {
    std::string line;
    TvcardRun run;
};

// Writes the page's files and runs its command lines in one fresh directory,
// in order, each expected to end as the page says.
std::vector<ExampleRun> try_page(const std::string& subject) {
    TvcardRun page = run_tvcard({"help", subject});
    EXPECT_EQ(page.exit_code, 0) << page.err;
    std::filesystem::path directory = test_directory() / ("page-" + subject);
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::vector<ExampleRun> runs;
    for (const PageItem& item : items_of(page.out)) {
        if (item.is_file) {
            std::ofstream(directory / item.name, std::ios::binary) << item.contents;
            continue;
        }
        TvcardRun run = run_line(item.contents, directory);
        EXPECT_EQ(run.exit_code, item.exit_code)
            << "tvcard help " << subject << ": " << item.contents << "\n"
            << run.out << run.err;
        EXPECT_FALSE(run.out.empty() && run.err.empty()) << item.contents;
        runs.push_back({item.contents, run});
    }
    return runs;
}

// The run of the line containing `part`.
const TvcardRun& run_of(const std::vector<ExampleRun>& runs, const std::string& part) {
    for (const ExampleRun& r : runs)
        if (r.line.find(part) != std::string::npos)
            return r.run;
    ADD_FAILURE() << "no example line with '" << part << "'";
    static const TvcardRun none;
    return none;
}

class CommandPages : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandPages, GiveSynopsisOptionsExamplesAndOutputOnStandardOutput) {
    const std::string& name = GetParam();
    TvcardRun page = run_tvcard({"help", name});
    ASSERT_EQ(page.exit_code, 0) << page.err;
    EXPECT_EQ(page.err, "");
    EXPECT_THAT(page.out, StartsWith("Usage: tvcard [global options] " + name));
    EXPECT_THAT(page.out, HasSubstr("\nExamples (on the built-in card):\n"));
    EXPECT_THAT(page.out, HasSubstr("\nOutput:\n"));
    std::size_t examples = 0;
    for (const PageItem& item : items_of(page.out))
        examples += item.is_file ? 0 : 1;
    EXPECT_GE(examples, 2u);
    EXPECT_LE(examples, 4u);

    // The same page after the command, and wherever --help stands.
    EXPECT_EQ(run_tvcard({name, "--help"}).out, page.out);
    EXPECT_EQ(run_tvcard({"--help", name}).out, page.out);
}

TEST_P(CommandPages, ExamplesWorkOnTheBuiltInCard) {
    try_page(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandPages, ::testing::ValuesIn(kCommands));

class TopicPages : public ::testing::TestWithParam<std::string> {};

TEST_P(TopicPages, ExampleFilesAndCommandsWorkAsShown) {
    try_page(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryTopic, TopicPages, ::testing::ValuesIn(kTopics));

// Beyond their exit status, the topics' examples do what their text says.
TEST(TopicExamples, TheAirFileIsWhatTheCardReceives) {
    std::vector<ExampleRun> runs = try_page("air");
    const TvcardRun& atsc = run_of(runs, "scan --first 20 --last 31");
    EXPECT_THAT(atsc.out, HasSubstr("Locked on 1 channel(s): 22.\n"));
    EXPECT_THAT(atsc.out, ::testing::ContainsRegex("22 .* yes .* KTST-DT\n"));
    // Found, but the scan reaches it after its fade.
    EXPECT_THAT(atsc.out,
                ::testing::ContainsRegex("31 .* no .* KFAD-DT \\(on the air, no lock\\)\n"));
    EXPECT_THAT(run_of(runs, "scan --mode tv").out, HasSubstr("Locked on 1 channel(s): 4.\n"));
    const std::string& watch = run_of(runs, "watch 4").out;
    std::size_t locked = watch.find(" LOCK  quality");
    std::size_t lost = watch.find(" lock lost\n");
    ASSERT_NE(locked, std::string::npos) << watch;
    ASSERT_NE(lost, std::string::npos) << watch;
    EXPECT_LT(locked, lost);
    EXPECT_THAT(watch.substr(lost), Not(HasSubstr(" LOCK ")));
}

TEST(TopicExamples, RegistryFilesStartTheDevicesAndKeepWhatTheDriversWrite) {
    std::vector<ExampleRun> runs = try_page("registry");
    const std::string& status = run_of(runs, "tuner.reg status").out;
    EXPECT_THAT(status, HasSubstr("Mode               16 (ATSC)"));
    EXPECT_THAT(status, HasSubstr("InputIndex         1 (inside connector)"));
    EXPECT_THAT(run_of(runs, "input outside").out, HasSubstr("\"TunerInput\"=dword:00000000"));
    EXPECT_THAT(run_of(runs, "watch 1").out, HasSubstr("every 0.500 s:"));
    const std::string& route = run_of(runs, "route --audio tuner").out;
    EXPECT_THAT(route, HasSubstr("Output 1 <- input 3 (tuner audio)"));
    EXPECT_THAT(route, HasSubstr("composite video (capture input 3) and muted."));
    EXPECT_THAT(run_of(runs, "route --video svideo").out,
                HasSubstr("\"LastVideoSource\"=dword:00000000"));
}

TEST(TopicExamples, FaultPlansFireAsDescribed) {
    std::vector<ExampleRun> runs = try_page("faults");
    const TvcardRun& retry = run_of(runs, "retry.json");
    EXPECT_THAT(retry.out, HasSubstr("Busy               0 (PLL locked)"));
    EXPECT_THAT(retry.err, HasSubstr("tvcard: 1 fault fired:\n"));
    EXPECT_THAT(run_of(runs, "deaf.json").err, HasSubstr("could not tune 61250000 Hz"));
    EXPECT_THAT(run_of(runs, "boot.json caps").out, HasSubstr("ModesSupported     1 (TV)"));
    EXPECT_THAT(run_of(runs, "--json --faults boot.json").out, HasSubstr("\"faults_fired\""));
}

TEST(TopicExamples, TracesHoldTheSignalsTheTextNames) {
    std::vector<ExampleRun> runs = try_page("traces");
    EXPECT_THAT(run_of(runs, "grep ' C2 '").out, HasSubstr("tuner S W C2 A 06 A B0 A CE A A3"));
    EXPECT_EQ(last_line(run_of(runs, "grep -c '\"address\":194'").out), "2");
    EXPECT_EQ(last_line(run_of(runs, "grep -c 'var wire'").out), "34");
    std::string vcd = read_file(test_directory() / "page-traces" / "bus.vcd");
    for (std::string name : {"scl", "sda", "gpio0", "gpio3", "gpio31"})
        EXPECT_THAT(vcd, HasSubstr(" " + name + " $end")) << name;
    EXPECT_THAT(vcd, HasSubstr("$scope module i2c $end"));
    EXPECT_THAT(vcd, HasSubstr("$timescale 100 ns $end"));
    const std::string& decoded = run_of(runs, "sigrok-cli").out;
    EXPECT_THAT(decoded, HasSubstr("Address write: 61"));
    EXPECT_THAT(decoded, HasSubstr("Address write: 40"));
}

TEST(TopicExamples, ScriptsRunOnOneCardAndATypoStopsBeforeBoot) {
    std::vector<ExampleRun> runs = try_page("scripts");
    const std::string& words = run_of(runs, "tvcard run atsc.txt").out;
    EXPECT_THAT(words, HasSubstr("> watch 2 --every 0.5\n"));
    EXPECT_THAT(words, HasSubstr("LOCK  quality"));
    EXPECT_EQ(run_of(runs, "run - <").out, words);
    const TvcardRun& typo = run_of(runs, "typo.txt");
    EXPECT_THAT(typo.err, HasSubstr("typo.txt:2: unknown option '--chanel' for tune"));
    EXPECT_EQ(typo.out, "");
    // A session command in a script: the trace saved there holds the PLL writes.
    EXPECT_THAT(read_file(test_directory() / "page-scripts" / "tune.txt"),
                HasSubstr("tuner S W C2 A 06 A B0 A CE A A3"));
}

// The files the command pages' examples say they write are there, and hold
// what their names promise.
TEST(CommandExamples, PicturesProgressAndTracesAreWrittenAsThePagesSay) {
    const struct {
        const char* page;
        const char* file;
        const char* holds;
    } files[] = {
        {"scan", "scan.svg", "<svg"},     {"scan", "progress.txt", " ch 27 "},
        {"watch", "weak.svg", "<svg"},    {"graph", "card.svg", "<svg"},
        {"graph", "card.dot", "digraph"}, {"shell", "tune.vcd", "$timescale 100 ns $end"},
    };
    for (const char* page : {"scan", "watch", "graph", "shell"})
        try_page(page);
    for (const auto& f : files) {
        std::filesystem::path path = test_directory() / ("page-" + std::string(f.page)) / f.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_THAT(read_file(path), HasSubstr(f.holds)) << path;
    }
    // The results went to standard output, the progress beside them.
    EXPECT_THAT(read_file(test_directory() / "page-scan" / "progress.txt"),
                Not(HasSubstr("Locked on")));
}

TEST(CommandExamples, TheShellGoesOnAfterAFailedLine) {
    std::vector<ExampleRun> runs = try_page("shell");
    const TvcardRun& typo = run_of(runs, "--chanel");
    EXPECT_THAT(typo.err, HasSubstr("tvcard: unknown option '--chanel' for tune"));
    EXPECT_THAT(typo.out, HasSubstr("KSPROPERTY_TUNER_STATUS at "));
    const TvcardRun& faults = run_of(runs, "faults load deaf.json");
    EXPECT_THAT(faults.err, HasSubstr("could not tune 61250000 Hz"));
    std::size_t cleared = faults.out.find("Disarmed the fault plan");
    ASSERT_NE(cleared, std::string::npos) << faults.out;
    EXPECT_THAT(faults.out.substr(cleared), HasSubstr("Tuned 61250000 Hz"));
    EXPECT_THAT(run_of(runs, "watch 1").out, HasSubstr("LOCK  quality"));
}

TEST(HelpOverview, ListsEveryCommandAndTopicAndPointsToTheirPages) {
    TvcardRun overview = run_tvcard({"--help"});
    ASSERT_EQ(overview.exit_code, 0);
    for (const std::string& name : kCommands)
        EXPECT_THAT(overview.out, HasSubstr("\n  " + name + " ")) << name;
    for (const std::string& name : kTopics)
        EXPECT_THAT(overview.out, HasSubstr("\n  " + name + " ")) << name;
    EXPECT_THAT(overview.out, HasSubstr("Run 'tvcard help COMMAND'"));
    std::vector<std::string> lines = lines_of(overview.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("'tvcard help TOPIC'"));
    EXPECT_EQ(run_tvcard({"help"}).out, overview.out);
    EXPECT_EQ(run_tvcard({"-h"}).out, overview.out);

    TvcardRun topics = run_tvcard({"help", "topics"});
    ASSERT_EQ(topics.exit_code, 0);
    for (const std::string& name : kTopics)
        EXPECT_THAT(topics.out, HasSubstr("\n  " + name + " ")) << name;
}

// Lines fit a terminal, except command lines and files, which are copied whole.
TEST(HelpLayout, ProseFitsEightyColumns) {
    std::vector<std::vector<std::string>> pages = {{"--help"}, {"help", "topics"}};
    for (const std::string& name : kCommands)
        pages.push_back({"help", name});
    for (const std::string& name : kTopics)
        pages.push_back({"help", name});
    for (const std::vector<std::string>& arguments : pages) {
        std::vector<std::string> lines = lines_of(run_tvcard(arguments).out);
        bool in_file = false;
        for (const std::string& line : lines) {
            in_file = line.rfind("  File ", 0) == 0 ||
                      (in_file && (line.empty() || line.rfind("    ", 0) == 0));
            if (in_file || line.rfind("  $ ", 0) == 0)
                continue;
            EXPECT_LE(line.size(), 79u) << arguments.back() << ": " << line;
        }
    }
}

struct HelpError {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> messages;
    std::string input = "";
};

class HelpErrors : public ::testing::TestWithParam<HelpError> {};

TEST_P(HelpErrors, NameTheSubjectAndListWhatHasAPage) {
    const HelpError& c = GetParam();
    TvcardRun run = run_tvcard(c.arguments, c.input);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    for (const std::string& message : c.messages)
        EXPECT_THAT(run.err, HasSubstr(message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpErrors,
    ::testing::Values(
        HelpError{"UnknownSubject",
                  {"help", "sacn"},
                  {"tvcard: no help for 'sacn': it is neither a command nor a topic\n",
                   "The commands are info, caps, status, regs, tune, mode, input, wait, scan, "
                   "watch, xbar, route, graph, bus, gpio, run, shell and help; the topics are "
                   "card, air, registry, faults, traces and scripts."}},
        HelpError{"UnknownCommandWithHelp", {"sacn", "--help"}, {"no help for 'sacn'", "scan"}},
        HelpError{"UnknownCommand",
                  {"sacn"},
                  {"tvcard: unknown command 'sacn'\n",
                   "The commands are info, caps, status, regs, tune, mode, input, wait, scan, "
                   "watch, xbar, route, graph, bus, gpio, run, shell and help; run 'tvcard help' "
                   "for what each does."}},
        HelpError{
            "TwoSubjects",
            {"help", "tune", "scan"},
            {"help takes one command or topic, and got 'scan' as well", "help [COMMAND | TOPIC]"}},
        HelpError{"HelpInAScript",
                  {"run", "-"},
                  {"<stdin>:2: help cannot be run from a script"},
                  "status\nhelp tune\n"}),
    [](const ::testing::TestParamInfo<HelpError>& info) { return std::string(info.param.name); });

// A command written wrongly points to its page as well as saying what is wrong.
TEST(HelpPointers, AUsageErrorOfACommandNamesItsPage) {
    TvcardRun run = run_tvcard({"scan", "--frist", "3"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("unknown argument '--frist' for scan"));
    EXPECT_THAT(run.err, HasSubstr("Run 'tvcard help scan' for its options and examples."));
}

// The manual page in the tree is the one made from the help, and it renders.
TEST(ManualPage, IsTheOneMadeFromTheHelp) {
    TvcardRun made = run_program(TVCARD_MANPAGE_EXE, {}, {}, {});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(read_file(TVCARD_MANUAL), made.out)
        << "doc/tvcard.1 is stale: run 'ninja tvcard-man' in the build directory";
    for (const std::string& name : kCommands)
        EXPECT_THAT(made.out, HasSubstr(".SS \"" + name)) << name;
}

TEST(ManualPage, RendersWithoutWarningsAndHoldsEverySection) {
    if (std::system("command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "man or groff is not installed";
    std::filesystem::path dir = test_directory();
    TvcardRun warnings = run_program(
        "/bin/sh", {"-c", std::string("groff -man -ww -z -Tutf8 ") + TVCARD_MANUAL}, dir, {});
    EXPECT_EQ(warnings.exit_code, 0);
    EXPECT_EQ(warnings.err, "");

    TvcardRun page = run_program("/bin/sh", {"-c", std::string("man -E ascii -l ") + TVCARD_MANUAL},
                                 dir, {"MANWIDTH=300", "MAN_KEEP_FORMATTING=", "MANPAGER=cat"});
    ASSERT_EQ(page.exit_code, 0) << page.err;
    for (std::string section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "THE SIMULATED CARD", "THE AIR",
          "THE REGISTRY", "FAULT PLANS", "TRACES", "SCRIPTS", "FILES", "ENVIRONMENT", "EXIT STATUS",
          "EXAMPLES"})
        EXPECT_THAT(page.out, HasSubstr("\n" + section + "\n")) << section;
    // Each command's synopsis as its page shows it.
    for (const std::string& name : kCommands) {
        std::string usage = lines_of(run_tvcard({"help", name}).out).front();
        std::string synopsis = usage.substr(std::string("Usage: tvcard [global options] ").size());
        EXPECT_THAT(page.out, HasSubstr(synopsis)) << name;
    }
    for (std::string variable : {"TVCARD_DEVICE_STORE", "XDG_STATE_HOME"})
        EXPECT_THAT(page.out, HasSubstr(variable));
}

} // namespace
