// tvcard's completion files as the shells load them: the bash one sourced in
// bash, registered for tvcard, and asked what completes a table of command
// lines (commands, global and command options, their values, files of the
// extension the help names); the zsh one read by zsh.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A folder to complete file names in.
std::filesystem::path completion_folder() {
    std::filesystem::path dir = test_directory() / "completion";
    std::filesystem::create_directories(dir / "plans");
    for (const char* name : {"plan.json", "bus.txt", "tuner.reg", "typo.txt"})
        std::ofstream(dir / name) << "\n";
    return dir;
}

// What bash offers for the words, the last one being completed (shell-quoted).
std::string offered(const std::string& words) {
    const std::string program = "source \"$0\" || exit 9\n"
                                "eval \"COMP_WORDS=($1)\"\n"
                                "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                                "_tvcard\n"
                                "(( ${#COMPREPLY[@]} )) || exit 0\n"
                                "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | tr '\\n' ' '";
    TvcardRun run = run_program("/bin/bash", {"-c", program, TVCARD_BASH_COMPLETION, words},
                                completion_folder(), {});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "") << words;
    return run.out;
}

TEST(BashCompletion, IsRegisteredForTvcard) {
    TvcardRun run = run_program(
        "/bin/bash", {"-c", "source \"$0\" && complete -p tvcard", TVCARD_BASH_COMPLETION},
        completion_folder(), {});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "complete -F _tvcard tvcard\n");
}

struct CompletionCase {
    const char* words;
    const char* offered; // sorted, each followed by a blank
};

TEST(BashCompletion, OffersWhatTheHelpPagesSayMayFollow) {
    const CompletionCase cases[] = {
        {"tvcard tu", "tune "},
        {"tvcard ''", "bus caps gpio graph help info input mode registry regs route run scan "
                      "shell status tune wait watch xbar "},
        {"tvcard reg", "registry regs "},
        {"tvcard registry ''", "export "},
        {"tvcard registry export ''", "plans tuner.reg "},
        {"tvcard --store plans registry export --crossbar t", "tuner.reg "},
        {"tvcard registry export --c", "--card --crossbar --csv "},
        {"tvcard --js", "--json "},
        {"tvcard --ver", "--version "},
        {"tvcard tune --ch", "--channel "},
        {"tvcard tune --mode ''", "atsc tv "},
        {"tvcard --json scan --mode a", "atsc "},
        {"tvcard --trace bus.txt tune --input o", "outside "},
        {"tvcard scan --p", "--progress "},
        {"tvcard tune --channel 6", "6 60 61 62 63 64 65 66 67 68 69 "},
        {"tvcard route --video ''", "composite svideo tuner "},
        {"tvcard watch -c 3 --mode ''", "atsc tv "},
        {"tvcard mode ''", "atsc tv "},
        {"tvcard mode tv ''", ""},
        {"tvcard wait ''", ""},
        {"tvcard help s", "scan scripts shell status "},
        {"tvcard --registry ''", "plans tuner.reg "},
        {"tvcard --faults ''", "plan.json plans "},
        {"tvcard graph --dot b", "bus.txt "},
        {"tvcard run ''", "bus.txt plan.json plans tuner.reg typo.txt "},
    };
    for (const CompletionCase& c : cases)
        EXPECT_EQ(offered(c.words), c.offered) << c.words;
}

TEST(ZshCompletion, ReadsAsAZshCompletionFunction) {
    if (!std::filesystem::exists("/usr/bin/zsh") && !std::filesystem::exists("/bin/zsh"))
        GTEST_SKIP() << "zsh is not installed";
    TvcardRun run = run_program("/usr/bin/zsh", {"-n", TVCARD_ZSH_COMPLETION}, "", {});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string script = read_file(TVCARD_ZSH_COMPLETION);
    EXPECT_THAT(script, ::testing::StartsWith("#compdef tvcard\n"));
    EXPECT_THAT(script, ::testing::HasSubstr("'--channel[tune channel N]:N:(2 3 4"));
    EXPECT_THAT(script,
                ::testing::HasSubstr("'--faults[runs the command under the fault plan in "));
    EXPECT_THAT(script, ::testing::HasSubstr("'registry:a device"));
    EXPECT_THAT(script, ::testing::HasSubstr("'--crossbar[the crossbar"));
    EXPECT_THAT(script, ::testing::HasSubstr(
                            "'1:export:(export)' \\\n        '2:FILE:_files -g \"*.reg\"'"));
}

} // namespace
