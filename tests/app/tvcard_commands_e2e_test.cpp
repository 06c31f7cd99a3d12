// Every tvcard command run as a process: on its main path where no other
// end-to-end test runs it on its own, and written wrongly, where the error
// names the problem, how to write it and the command's help page, prints
// nothing on standard output and exits 2.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Each expected text must follow the one before it in `text`.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        std::size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "'" << part << "' not in (after " << at << "):\n"
                                            << text;
        if (found != std::string::npos)
            at = found + part.size();
    }
}

struct MainPath {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> output; // on standard output, in this order
};

class CommandMainPaths : public ::testing::TestWithParam<MainPath> {};

TEST_P(CommandMainPaths, PrintWhatTheCardAndDriversAnswer) {
    const MainPath& c = GetParam();
    TvcardRun run = run_tvcard(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expect_in_order(run.out, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandMainPaths,
    ::testing::Values(
        // In TV mode after boot the driver has not set the demodulator up.
        MainPath{"Regs",
                 {"regs"},
                 {"demodulator at 14: ", "program: none", "5A-5B  7F FF  quality\n",
                  "5E     00  8VSB lock (not locked)\n"}},
        MainPath{
            "ModeAtsc", {"mode", "atsc"}, {"Tuner mode is ATSC (KSPROPERTY_TUNER_MODE 16).\n"}},
        MainPath{"ModeTv", {"mode", "tv"}, {"Tuner mode is TV (KSPROPERTY_TUNER_MODE 1).\n"}},
        MainPath{"InputInside",
                 {"input", "inside"},
                 {"Tuner input is the inside connector (KSPROPERTY_TUNER_INPUT 1); it takes "
                  "effect at the next frequency.\n"}},
        MainPath{"Wait", {"wait", "250ms"}, {"Waited 0.250 s of virtual time ("}},
        // Nothing tuned: two polls, neither locked.
        MainPath{"WatchUntuned",
                 {"watch", "0.5", "--every", "250ms"},
                 {"Watching the demodulator at 0x0A (14) for 0.500 s, every 0.250 s:\n",
                  "  ----  quality 0x7FFF", "\n", "  ----  quality 0x7FFF"}}),
    [](const ::testing::TestParamInfo<MainPath>& info) { return std::string(info.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> messages; // on standard error, in this order
    std::string input = "";
};

class CommandUsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandUsageErrors, NameTheProblemAndTheFix) {
    const UsageCase& c = GetParam();
    TvcardRun run = run_tvcard(c.arguments, c.input);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    expect_in_order(run.err, c.messages);
}

UsageCase no_arguments(const char* name, const char* command, const char* extra) {
    return {name,
            {command, extra},
            {std::string("tvcard: ") + command + " takes no arguments\n",
             std::string("Write it as: ") + command + "\n",
             std::string("Run 'tvcard help ") + command + "' for its options and examples.\n"}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandUsageErrors,
    ::testing::Values(
        no_arguments("InfoWithAnArgument", "info", "all"),
        no_arguments("CapsWithAnArgument", "caps", "now"),
        no_arguments("StatusWithAnArgument", "status", "--verbose"),
        no_arguments("RegsWithAnArgument", "regs", "5E"),
        no_arguments("XbarWithAnArgument", "xbar", "pins"),
        UsageCase{"TuneWithNothingToTune",
                  {"tune"},
                  {"tvcard: tune needs a frequency or --channel N\n",
                   "Write it as: tune FREQUENCY | --channel N", "Run 'tvcard help tune'"}},
        UsageCase{"TuneWithBoth",
                  {"tune", "61.25MHz", "--channel", "3"},
                  {"tune takes a frequency or --channel, not both"}},
        UsageCase{"TuneWithAWord",
                  {"tune", "sixty"},
                  {"tvcard: 'sixty' is not a frequency\n", "(61.25MHz, 61250kHz)"}},
        UsageCase{"ModeUnknown",
                  {"mode", "dvb"},
                  {"tvcard: unknown tuner mode 'dvb'\n", "The modes are tv and atsc.",
                   "Run 'tvcard help mode'"}},
        UsageCase{"ModeMissing", {"mode"}, {"tvcard: mode needs tv|atsc\n", "mode tv|atsc"}},
        UsageCase{"InputUnknown",
                  {"input", "attic"},
                  {"tvcard: unknown tuner input 'attic'\n", "The inputs are inside and outside"}},
        UsageCase{"WaitNotATime",
                  {"wait", "soon"},
                  {"tvcard: wait needs a span of time such as 2, 0.5 or 250ms, not 'soon'\n",
                   "Run 'tvcard help wait'"}},
        UsageCase{"ScanBackwards",
                  {"scan", "--first", "30", "--last", "20"},
                  {"tvcard: scan --first 30 comes after --last 20\n",
                   "Write it as: scan [--mode atsc|tv] [--first N] [--last N]"}},
        UsageCase{"ScanUnknownArgument",
                  {"scan", "all"},
                  {"unknown argument 'all' for scan", "Run 'tvcard help scan'"}},
        UsageCase{"WatchWithoutSpan",
                  {"watch"},
                  {"tvcard: watch needs SECONDS\n", "Write it as: watch SECONDS [--every SECONDS]",
                   "Run 'tvcard help watch'"}},
        UsageCase{"WatchEveryNothing",
                  {"watch", "2", "--every", "0"},
                  {"--every needs a span longer than nothing"}},
        UsageCase{"RouteTwice",
                  {"route", "--video", "tuner", "--video", "svideo"},
                  {"tvcard: --video is given twice\n", "Write it as: route [--video",
                   "Run 'tvcard help route'"}},
        UsageCase{"GraphWithoutFile",
                  {"graph"},
                  {"tvcard: graph needs --dot FILE or --svg FILE\n",
                   "Write it as: graph [--dot FILE] [--svg FILE]", "Run 'tvcard help graph'"}},
        UsageCase{
            "RunWithoutScript",
            {"run"},
            {"tvcard: run needs SCRIPT\n", "Write it as: run SCRIPT", "Run 'tvcard help run'"}},
        UsageCase{"RunMissingScript",
                  {"run", "/nonexistent/session.txt"},
                  {"cannot read the script '/nonexistent/session.txt'",
                   "Give the path of a text file with one command a line."}},
        UsageCase{"RunWithAGlobalOptionInside",
                  {"run", "-"},
                  {"<stdin>:2: the global option --json cannot be given in a script\n",
                   "tvcard --json run SCRIPT"},
                  "caps\n--json status\n"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

} // namespace
