// What Tab offers at the shell's prompt, for the line typed so far: command
// names, the options of the command, their values and file names.
#include "app/tvcard/shell/shell_completion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tvcard {
namespace {

// A small file system: the current folder holds a plan, a trace and a folder.
std::vector<DirectoryEntry> fake_folder(const std::string& folder) {
    static const std::map<std::string, std::vector<DirectoryEntry>> folders = {
        {"", {{"plan.json", false}, {"plans", true}, {"bus.txt", false}, {".hidden", false}}},
        {"plans/", {{"boot.json", false}, {"busy.json", false}, {"old.reg", false}}},
    };
    auto found = folders.find(folder);
    return found == folders.end() ? std::vector<DirectoryEntry>{} : found->second;
}

struct CompletionCase {
    const char* name;
    std::string line; // completed at its end
    std::vector<std::string> candidates;
};

class ShellCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(ShellCompletion, OffersWhatMayFollow) {
    const CompletionCase& c = GetParam();
    Completion found = complete_shell_line(c.line, c.line.size(), fake_folder);
    EXPECT_EQ(found.candidates, c.candidates);
    const std::size_t word = c.line.find_last_of(' ');
    EXPECT_EQ(found.start, word == std::string::npos ? 0 : word + 1);
}

const std::vector<std::string> kAllChannels = [] {
    std::vector<std::string> all;
    for (int c = 2; c <= 69; ++c)
        all.push_back(std::to_string(c));
    return all;
}();

INSTANTIATE_TEST_SUITE_P(
    Lines, ShellCompletion,
    ::testing::Values(
        CompletionCase{"CommandNames", "t", {"trace", "tune"}},
        CompletionCase{"EveryCommandOnAnEmptyLine",
                       "",
                       {"bus",    "caps",  "exit", "faults", "gpio",     "graph", "help",  "info",
                        "input",  "log",   "mode", "quit",   "registry", "regs",  "route", "scan",
                        "status", "trace", "tune", "wait",   "watch",    "xbar"}},
        CompletionCase{"RegistryAndRegs", "reg", {"registry", "regs"}},
        // registry export: the keyword first, then its option and a .reg file.
        CompletionCase{"RegistryTakesExportFirst", "registry ", {"export"}},
        CompletionCase{"RegistryExportFile", "registry export ", {"--crossbar", "plans/"}},
        CompletionCase{"RegistryExportOption", "registry export --", {"--crossbar"}},
        CompletionCase{
            "RegistryExportRegFilesOnly", "registry export --crossbar plans/", {"plans/old.reg"}},
        CompletionCase{"GpioActions", "gpio ", {"read", "write"}},
        CompletionCase{"LeadingBlanks", "   sta", {"status"}},
        CompletionCase{
            "OptionsOfTune",
            "tune --",
            {"--channel", "--from", "--input", "--mode", "--station", "--unchecked", "--wait"}},
        CompletionCase{"OptionsAlreadyGivenAreLeftOut",
                       "tune --mode atsc --",
                       {"--channel", "--from", "--input", "--station", "--unchecked", "--wait"}},
        CompletionCase{"ModeValues", "tune --mode ", {"atsc", "tv"}},
        CompletionCase{"InputValues", "input o", {"outside"}},
        CompletionCase{"ScanModeAfterAChannel", "scan --first 7 --mode a", {"atsc"}},
        CompletionCase{"ChannelsInNumberOrder",
                       "tune --channel 6",
                       {"6", "60", "61", "62", "63", "64", "65", "66", "67", "68", "69"}},
        CompletionCase{"EveryChannel", "scan --last ", kAllChannels},
        CompletionCase{"NoChannelOutsideThePlan", "tune --channel 7", {"7"}},
        CompletionCase{"VideoRoutes", "route --video ", {"composite", "svideo", "tuner"}},
        CompletionCase{
            "AudioRoutesAfterVideo", "route --video tuner --audio ", {"line", "mute", "tuner"}},
        CompletionCase{"RouteOptions", "route ", {"--audio", "--unchecked", "--video"}},
        CompletionCase{"OnOff", "log o", {"off", "on"}},
        CompletionCase{"LogValues", "log ", {"-1", "0", "1", "2", "off", "on"}},
        CompletionCase{"ALevelBelowZeroIsAValueNotAnOption", "log -", {"-1"}},
        CompletionCase{"TraceActions", "trace ", {"off", "on", "save"}},
        CompletionCase{"NothingAfterTraceOn", "trace on ", {}},
        CompletionCase{"FilesAfterTraceSave", "trace save ", {"bus.txt", "plan.json", "plans/"}},
        CompletionCase{"FilesAfterFaultsLoad", "faults load pl", {"plan.json", "plans/"}},
        CompletionCase{"FilesInAFolder", "faults load plans/bu", {"plans/busy.json"}},
        CompletionCase{"HiddenFilesWhenADotIsTyped", "graph --dot .", {".hidden"}},
        CompletionCase{"AModeIsAWordNotAnOption", "mode ", {"--unchecked", "atsc", "tv"}},
        // Only the flag may follow the last argument.
        CompletionCase{"NothingAfterTheLastArgument", "mode tv ", {"--unchecked"}},
        CompletionCase{"FreeValuesOfferNothing", "wait ", {}},
        CompletionCase{"WatchOffersItsOptionsOnlyForADash",
                       "watch 5 --",
                       {"--channel", "--count", "--every", "--input", "--mode", "--svg"}},
        CompletionCase{"AFlagTakesNoValue", "scan --progress --f", {"--first", "--format"}},
        CompletionCase{"ScanProgress", "scan --p", {"--progress"}},
        CompletionCase{"OnlyFaultPlansAfterFaultsLoad", "faults load ", {"plan.json", "plans/"}},
        CompletionCase{"HelpSubjects", "help t", {"traces", "tune"}},
        CompletionCase{"HelpCommandsAndTopics", "help s", {"scan", "scripts", "shell", "status"}},
        CompletionCase{"AShortFormTakesItsValue", "watch -c 3 --mode ", {"atsc", "tv"}},
        CompletionCase{"UnknownCommand", "frobnicate --", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCompletionMidLine, TheWordBeforeTheCursorIsCompleted) {
    const std::string line = "tune --mo atsc";
    Completion found = complete_shell_line(line, 9, fake_folder);
    EXPECT_EQ(found.start, 5u);
    EXPECT_EQ(found.candidates, std::vector<std::string>{"--mode"});
}

// A completer that offers fixed words for whatever is typed after the last blank.
Completion offering(const std::vector<std::string>& words, const std::string& line) {
    std::size_t start = line.rfind(' ');
    start = start == std::string::npos ? 0 : start + 1;
    Completion c{start, {}};
    for (const std::string& w : words)
        if (w.compare(0, line.size() - start, line, start) == 0)
            c.candidates.push_back(w);
    return c;
}

struct TabCase {
    const char* name;
    std::vector<std::string> words;
    std::string line; // the cursor at its end
    TabAction action;
};

class TabCompletion : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabCompletion, FillsInOrShowsTheCandidates) {
    const TabCase& c = GetParam();
    TabAction action = tab_action(c.line, c.line.size(), offering(c.words, c.line));
    EXPECT_EQ(action.erase, c.action.erase);
    EXPECT_EQ(action.insert, c.action.insert);
    EXPECT_EQ(action.show, c.action.show);
}

INSTANTIATE_TEST_SUITE_P(
    Tab, TabCompletion,
    ::testing::Values(
        TabCase{"OneCandidateAndASpace", {"status", "scan"}, "st", {0, "atus ", {}}},
        TabCase{"SharedPartFirst", {"tuner", "tunes", "trace"}, "mode tu", {0, "ne", {}}},
        TabCase{"AWholeWordGetsItsSpace", {"tuner"}, "mode tuner", {0, " ", {}}},
        TabCase{"NothingSharedShowsThem", {"scan", "status"}, "s", {0, "", {"scan", "status"}}},
        TabCase{"AFolderTakesNoSpace", {"logs/"}, "l", {0, "ogs/", {}}},
        TabCase{"NoCandidateRings", {"status"}, "x", {0, "", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TabCompletion, ACandidateThatDoesNotExtendTheWordReplacesIt) {
    // Two characters of "é" are one on the terminal.
    TabAction action = tab_action("\xc3\xa9x", 3, Completion{0, {"abc"}});
    EXPECT_EQ(action.erase, 2u);
    EXPECT_EQ(action.insert, "abc ");
}

TEST(RenderCompletions, ColumnsDownThenAcross) {
    EXPECT_EQ(render_completions({"aa", "bb", "cc"}, 8), "\r\naa  cc\r\nbb\r\n");
}

} // namespace
} // namespace tvcard
