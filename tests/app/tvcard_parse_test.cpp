// How tvcard reads what people type: frequencies and spans of time, the
// global options wherever they stand, commands and their arguments, and
// scripts (checked whole before anything runs, errors with their line).
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/options.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/shell/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using tvcard::UsageError;

TEST(Quantities, FrequenciesAreReadExactlyInHzOrWithAUnit) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> hz;
    };
    const Case cases[] = {
        {"61250000", 61'250'000},
        {"61.25MHz", 61'250'000},
        {"61.25 MHz", 61'250'000},
        {"61250kHz", 61'250'000},
        {"801.25mhz", 801'250'000},
        {"55250000Hz", 55'250'000},
        {"0.0625MHz", 62'500},
        {"4294967295", 4'294'967'295u},
        {"4294967296", std::nullopt},    // does not fit the property's 32 bits
        {"61.2500001MHz", std::nullopt}, // finer than a hertz
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"MHz", std::nullopt},
        {"61,25MHz", std::nullopt},
        {"1e6", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvcard::parse_frequency(c.text), c.hz) << c.text;
}

TEST(Quantities, SpansOfTimeAreSecondsUnlessTheySayMilliseconds) {
    struct Case {
        const char* text;
        std::optional<hk::VirtualTime> time;
    };
    const Case cases[] = {
        {"2", 2 * hk::kSecond},
        {"0.5", hk::kSecond / 2},
        {"1.5s", 15 * hk::kSecond / 10},
        {"250ms", 250 * hk::kMillisecond},
        {"0.0000001", 1},
        {"0", 0},
        {"0.00000001", std::nullopt},
        {"-1", std::nullopt},
        {"2 s", std::nullopt},
        {"ms", std::nullopt},
        {"100000", std::nullopt}, // more than a day
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvcard::parse_duration(c.text), c.time) << c.text;
}

TEST(Quantities, FrequenciesAndTimesAreWrittenForPeople) {
    EXPECT_EQ(tvcard::frequency_text(61'250'000), "61250000 Hz (61.25 MHz)");
    EXPECT_EQ(tvcard::frequency_text(575'000'000), "575000000 Hz (575 MHz)");
    EXPECT_EQ(tvcard::frequency_text(62'500), "62500 Hz (0.0625 MHz)");
    struct Case {
        hk::VirtualTime time;
        const char* text;
    };
    const Case times[] = {
        {150 * hk::kMillisecond, "0.150 s"},
        {12'345'678, "1.2345678 s"},
        {0, "0.000 s"},
        {1, "0.0000001 s"},
        {hk::kSecond, "1.000 s"},
        {23'044'450, "2.304445 s"},
        {36'000'000'000, "3600.000 s"},
        {-5'000, "-0.0005 s"},
        {-(hk::kSecond + 1), "-1.0000001 s"},
        {std::numeric_limits<hk::VirtualTime>::max(), "922337203685.4775807 s"},
        {std::numeric_limits<hk::VirtualTime>::min(), "-922337203685.4775808 s"},
    };
    for (const Case& c : times)
        EXPECT_EQ(tvcard::seconds_text(c.time), c.text) << c.time;
}

TEST(CommandLine, GlobalOptionsAreTakenWhereverTheyStand) {
    auto line = tvcard::parse_command_line(
        {"--debug-level", "1", "tune", "--json", "--channel", "3", "--registry=x.reg"});
    EXPECT_EQ(line.options.debug_level, 1);
    EXPECT_TRUE(line.options.json);
    EXPECT_EQ(line.options.registry, "x.reg");
    EXPECT_FALSE(line.options.realtime);
    EXPECT_EQ(line.command, (std::vector<std::string>{"tune", "--channel", "3"}));
}

TEST(CommandLine, BadOptionsNameWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--debug-level"}, "--debug-level needs a value"},
        {{"--debug-level", "loud", "info"}, "--debug-level needs a whole number, not 'loud'"},
        {{"--debug-level", "99999999999", "info"}, "--debug-level needs a whole number"},
        {{"--debug-level", "-2", "info"}, "--debug-level is -1 or more, not '-2'"},
        {{"--json=yes", "info"}, "--json takes no value"},
        {{"--trace", "a.txt", "--trace", "b.txt", "info"}, "--trace is given twice"},
        {{"--registry=", "info"}, "--registry needs a value"},
    };
    for (const Case& c : cases) {
        try {
            tvcard::parse_command_line(c.arguments);
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
            EXPECT_EQ(error.exit_code(), tvcard::kExitUsage);
        }
    }
}

TEST(Commands, TuneTakesAFrequencyOrAChannelAndItsOptions) {
    auto by_channel = std::get<tvcard::TuneCommand>(tvcard::parse_command(
        {"tune", "--channel", "69", "--mode", "atsc", "--input", "inside", "--wait", "2"}));
    EXPECT_EQ(by_channel.channel, 69u);
    EXPECT_EQ(by_channel.frequency, 801'250'000u);
    EXPECT_EQ(by_channel.mode, tvcard::TunerModeChoice::Atsc);
    EXPECT_EQ(by_channel.input, tvcard::InputChoice::Inside);
    EXPECT_EQ(by_channel.wait, 2 * hk::kSecond);

    auto by_frequency = std::get<tvcard::TuneCommand>(tvcard::parse_command({"tune", "61.25MHz"}));
    EXPECT_EQ(by_frequency.frequency, 61'250'000u);
    EXPECT_FALSE(by_frequency.channel);
    EXPECT_FALSE(by_frequency.mode);
    EXPECT_FALSE(by_frequency.wait);
}

TEST(Commands, ScanAndWatchTakeTheirRangesAndPeriods) {
    auto scan = std::get<tvcard::ScanCommand>(tvcard::parse_command({"scan"}));
    EXPECT_EQ(scan.mode, tvcard::TunerModeChoice::Atsc);
    EXPECT_EQ(scan.first, 2u);
    EXPECT_EQ(scan.last, 69u);
    scan = std::get<tvcard::ScanCommand>(
        tvcard::parse_command({"scan", "--mode", "tv", "--first", "3", "--last", "5"}));
    EXPECT_EQ(scan.mode, tvcard::TunerModeChoice::Tv);
    EXPECT_EQ(scan.first, 3u);
    EXPECT_EQ(scan.last, 5u);
    auto watch = std::get<tvcard::WatchCommand>(tvcard::parse_command({"watch", "1.5"}));
    EXPECT_EQ(watch.duration, 15 * hk::kSecond / 10);
    EXPECT_FALSE(watch.every);
    watch =
        std::get<tvcard::WatchCommand>(tvcard::parse_command({"watch", "--every", "100ms", "2"}));
    EXPECT_EQ(watch.every, 100 * hk::kMillisecond);
}

TEST(Commands, TheUsChannelPlanGivesTheVisualCarriers) {
    const std::pair<unsigned, std::uint32_t> plan[] = {
        {2, 55'250'000},  {4, 67'250'000},   {5, 77'250'000},   {6, 83'250'000},
        {7, 175'250'000}, {13, 211'250'000}, {14, 471'250'000}, {69, 801'250'000}};
    for (const auto& [channel, hz] : plan) {
        auto tune = std::get<tvcard::TuneCommand>(
            tvcard::parse_command({"tune", "--channel", std::to_string(channel)}));
        EXPECT_EQ(tune.frequency, hz) << channel;
    }
}

TEST(Commands, MistakesAreUsageErrorsThatSayHowToWriteIt) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
        const char* hint;
    };
    const Case cases[] = {
        {{}, "no command given", "tvcard --help"},
        {{"--bogus"}, "unknown option '--bogus'", "tvcard --help"},
        {{"tuen"}, "unknown command 'tuen'", "info, caps, status, regs, tune"},
        {{"regs", "all"}, "regs takes no arguments", ""},
        {{"info", "now"}, "info takes no arguments", "Write it as: info"},
        {{"tune"}, "tune needs a frequency or --channel N", "tune FREQUENCY | --channel N"},
        {{"tune", "61MHz", "67MHz"}, "tune takes one frequency", "tune FREQUENCY"},
        {{"tune", "61MHz", "--channel", "3"}, "a frequency or --channel, not both", ""},
        {{"tune", "--channel", "1"},
         "channel '1' is not in the US broadcast channel plan",
         "from 2 to 69"},
        {{"tune", "--channel", "70"}, "channel '70' is not", "from 2 to 69"},
        {{"tune", "--channel"}, "--channel needs a value", ""},
        {{"tune", "sixty"}, "'sixty' is not a frequency", "61.25MHz"},
        {{"tune", "61MHz", "--mode", "fm"}, "unknown tuner mode 'fm'", "tv and atsc"},
        {{"tune", "61MHz", "--input", "back"}, "unknown tuner input 'back'", "inside and outside"},
        {{"tune", "61MHz", "--wait", "soon"}, "--wait needs a span of time", ""},
        {{"tune", "61MHz", "--fast"}, "unknown option '--fast' for tune", ""},
        {{"wait"}, "wait needs SECONDS", "wait SECONDS"},
        {{"mode", "tv", "atsc"}, "mode needs tv|atsc", ""},
        {{"run"}, "run needs SCRIPT", ""},
        {{"scan", "--mode", "fm"}, "unknown tuner mode 'fm'", "tv and atsc"},
        {{"scan", "--first", "1"}, "channel '1' is not", "from 2 to 69"},
        {{"scan", "--last"}, "--last needs a value", "scan [--mode atsc|tv]"},
        {{"scan", "--first", "30", "--last", "20"}, "--first 30 comes after --last 20", ""},
        {{"scan", "14"}, "unknown argument '14' for scan", ""},
        {{"watch"}, "watch needs SECONDS", "watch SECONDS [--every SECONDS]"},
        {{"watch", "2", "3"}, "watch takes one span of time", ""},
        {{"watch", "2", "--every", "0"}, "--every needs a span longer than nothing", ""},
        {{"watch", "2", "--often"}, "unknown option '--often' for watch", ""},
    };
    for (const Case& c : cases) {
        try {
            tvcard::parse_command(c.words);
            ADD_FAILURE() << "accepted: " << tvcard::command_text(c.words);
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << tvcard::command_text(c.words);
            EXPECT_THAT(error.hint(), HasSubstr(c.hint)) << tvcard::command_text(c.words);
        }
    }
}

TEST(Scripts, CommandsOneALineWithCommentsAndBlankLines) {
    std::istringstream in("# a scenario\n"
                          "\n"
                          "mode atsc\r\n"
                          "tune --channel 30   # a digital station\n"
                          "  wait 1.5\n"
                          "status\n");
    tvcard::Script script = tvcard::parse_script(in, "scenario.txt");
    ASSERT_EQ(script.lines.size(), 4u);
    EXPECT_EQ(script.lines[0].number, 3u);
    EXPECT_EQ(script.lines[0].text, "mode atsc");
    EXPECT_EQ(script.lines[1].text, "tune --channel 30");
    EXPECT_EQ(std::get<tvcard::TuneCommand>(script.lines[1].command).channel, 30u);
    EXPECT_EQ(script.lines[2].number, 5u);
    EXPECT_EQ(std::get<tvcard::WaitCommand>(script.lines[2].command).duration,
              15 * hk::kSecond / 10);
    EXPECT_TRUE(std::holds_alternative<tvcard::StatusCommand>(script.lines[3].command));
}

TEST(Scripts, TheFirstFaultyLineIsNamedBeforeAnythingRuns) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"info\n\ntuen 3\n", "scenario.txt:3: unknown command 'tuen'"},
        {"caps\nrun other.txt\n", "scenario.txt:2: a script cannot run another script"},
        {"--json status\n", "scenario.txt:1: the global option --json cannot be given in a script"},
        {"status --debug-level=1\n", "scenario.txt:1: the global option --debug-level=1"},
        {"help\n", "scenario.txt:1: help cannot be run from a script"},
        {"wait\n", "scenario.txt:1: wait needs SECONDS"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        try {
            tvcard::parse_script(in, "scenario.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

// What cannot be read whole is refused with the reason, never taken for an
// empty script or read without end.
TEST(Scripts, AFolderADeviceWithoutEndAndAHugeFileAreRefused) {
    const std::string folder = ::testing::TempDir();
    const std::string huge = folder + "/huge_script_" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream out(huge);
        for (std::size_t i = 0; i <= tvcard::kMaxScriptBytes / 7; ++i)
            out << "wait 1\n";
    }
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {folder, "cannot read the script '" + folder + "': Is a directory"},
        {"/dev/zero", "the script '/dev/zero' is larger than 1048576 bytes; not run"},
        {huge, "the script '" + huge + "' is larger than 1048576 bytes; not run"},
    };
    for (const auto& c : cases) {
        try {
            tvcard::read_script(c.path);
            ADD_FAILURE() << "read " << c.path;
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    std::remove(huge.c_str());
}

TEST(Scripts, AScriptThatCannotBeReadIsAUsageError) {
    try {
        tvcard::read_script("/nonexistent/scenario.txt");
        FAIL();
    } catch (const UsageError& error) {
        EXPECT_THAT(error.what(), HasSubstr("cannot read the script '/nonexistent/scenario.txt'"));
    }
}

} // namespace
