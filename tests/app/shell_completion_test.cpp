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
        {"plans/", {{"boot.json", false}, {"busy.json", false}}},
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
                       {"caps", "exit", "faults", "graph", "help", "info", "input", "log", "mode",
                        "quit", "regs", "route", "scan", "status", "trace", "tune", "wait", "watch",
                        "xbar"}},
        CompletionCase{"LeadingBlanks", "   sta", {"status"}},
        CompletionCase{"OptionsOfTune", "tune --", {"--channel", "--input", "--mode", "--wait"}},
        CompletionCase{"OptionsAlreadyGivenAreLeftOut",
                       "tune --mode atsc --",
                       {"--channel", "--input", "--wait"}},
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
        CompletionCase{"RouteOptions", "route ", {"--audio", "--video"}},
        CompletionCase{"OnOff", "log o", {"off", "on"}},
        CompletionCase{"LogValues", "log ", {"-1", "0", "1", "2", "off", "on"}},
        CompletionCase{"ALevelBelowZeroIsAValueNotAnOption", "log -", {"-1"}},
        CompletionCase{"TraceActions", "trace ", {"off", "on", "save"}},
        CompletionCase{"NothingAfterTraceOn", "trace on ", {}},
        CompletionCase{"FilesAfterTraceSave", "trace save ", {"bus.txt", "plan.json", "plans/"}},
        CompletionCase{"FilesAfterFaultsLoad", "faults load pl", {"plan.json", "plans/"}},
        CompletionCase{"FilesInAFolder", "faults load plans/bu", {"plans/busy.json"}},
        CompletionCase{"HiddenFilesWhenADotIsTyped", "graph --dot .", {".hidden"}},
        CompletionCase{"AModeIsAWordNotAnOption", "mode ", {"atsc", "tv"}},
        CompletionCase{"NothingAfterTheLastArgument", "mode tv ", {}},
        CompletionCase{"FreeValuesOfferNothing", "wait ", {}},
        CompletionCase{"WatchOffersItsOptionsOnlyForADash", "watch 5 --", {"--every", "--svg"}},
        CompletionCase{"UnknownCommand", "frobnicate --", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCompletionMidLine, TheWordBeforeTheCursorIsCompleted) {
    const std::string line = "tune --mo atsc";
    Completion found = complete_shell_line(line, 9, fake_folder);
    EXPECT_EQ(found.start, 5u);
    EXPECT_EQ(found.candidates, std::vector<std::string>{"--mode"});
}

} // namespace
} // namespace tvcard
