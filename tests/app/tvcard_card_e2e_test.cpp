// tvcard on one card or another: --card and its profiles, the warning for
// settings that name hardware the card lacks, bus transfers that failed under
// a request the drivers completed (in words, in JSON, and --strict), and the
// remark when the crossbar routes audio that does not leave the card.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

const char* const kClassKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                              "{4d36e96c-e325-11ce-bfc1-08002be10318}";

std::string crossbar_file(const std::string& name, unsigned audio_type) {
    const std::string key = std::string(kClassKey) + "\\0001";
    return write_file(name, "Windows Registry Editor Version 5.00\n\n[" + key +
                                "]\n\"NTMPDriver\"=\"vandik.sys\"\n\n[" + key +
                                "\\DriverData]\n\"LastVideoSource\"=dword:00000001\n"
                                "\"AudioType\"=dword:0000000" +
                                std::to_string(audio_type) + "\n")
        .string();
}

std::string tuner_file(const std::string& name, unsigned mode) {
    const std::string key = std::string(kClassKey) + "\\0000";
    char values[200];
    std::snprintf(values, sizeof values,
                  "\"TunerType\"=dword:00000001\n\"TunerBrand\"=dword:00000005\n"
                  "\"TunerI2CAddress\"=dword:000000c0\n\"TunerMode\"=dword:%08x\n",
                  mode);
    return write_file(name, "Windows Registry Editor Version 5.00\n\n[" + key +
                                "]\n\"NTMPDriver\"=\"plimtor.sys\"\n\n[" + key + "\\DriverData]\n" +
                                values)
        .string();
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(TvcardCard, TheAnalogCardTunesItsOwnModuleWithoutWarnings) {
    TvcardRun run = run_tvcard({"--card", "analog", "tune", "--channel", "3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("PLL writes to the tuner at 0x60 (C0):\n"));
    EXPECT_THAT(run.out, HasSubstr("06 B0 CE A0"));
    EXPECT_THAT(run.out, HasSubstr("On the air: WAAA (analog)"));
    EXPECT_EQ(run.err, "");

    TvcardRun info = run_tvcard({"--card=analog", "info"});
    EXPECT_THAT(info.out, HasSubstr("tuner (driver plimtor): the analog card\n"));
}

TEST(TvcardCard, AnUnknownCardIsAUsageErrorNamingTheCards) {
    TvcardRun run = run_tvcard({"--card", "tv2000", "info"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("--card names no card this tvcard knows: 'tv2000'"));
    EXPECT_THAT(run.err, HasSubstr("builtin, analog"));
}

// Each setting naming hardware the card lacks is said once, and the drivers
// still run as configured.
TEST(TvcardCard, SettingsTheCardLacksAreWarnedOfOnceEach) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{"--xbar-registry", crossbar_file("gpio.reg", 0), "xbar"},
         {"the crossbar's AudioType 0 (the GPIO audio switch"}},
        {{"--card", "analog", "--xbar-registry", crossbar_file("btsc.reg", 1), "--registry",
          tuner_file("atsc.reg", 16), "status"},
         {"the crossbar's AudioType 1 (the BTSC audio processor) names hardware the analog card "
          "(--card analog) does not have",
          "the tuner's TunerMode 16 (ATSC, which needs the demodulator) names hardware the analog "
          "card (--card analog) does not have"}},
    };
    for (const Case& c : cases) {
        TvcardRun run = run_tvcard(c.arguments);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(count_of(run.err, "tvcard: warning: "), c.warnings.size()) << run.err;
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(count_of(run.err, warning), 1u) << run.err;
    }
    EXPECT_THAT(run_tvcard({"xbar"}).err, Not(HasSubstr("warning")));
}

// The GPIO switch's mute pattern holds pin 3, the demodulator's reset, low:
// the tracking thread's reads go unanswered while every request succeeds.
TEST(TvcardCard, FailedTransfersUnderASuccessfulRequestAreSaidAndStrictFailsTheRun) {
    const std::string script = "tune --channel 14 --mode atsc\nroute --audio mute\nwait 1\n";
    TvcardRun run =
        run_tvcard({"--xbar-registry", crossbar_file("mute.reg", 0), "run", "-"}, script);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                ::testing::ContainsRegex(
                    "[0-9]+ bus transfers failed during this command, although the "
                    "drivers reported success: [0-9]+ to the demodulator \\(0x14\\)\\.\n"));

    TvcardRun doc = run_tvcard(
        {"--json", "--xbar-registry", crossbar_file("mute2.reg", 0), "run", "-"}, script);
    ASSERT_EQ(doc.exit_code, 0) << doc.err;
    json results = json::parse(doc.out)["results"];
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0]["output"].contains("failed_transfers")) << "the tune was clean";
    const json& failed = results[2]["output"]["failed_transfers"];
    ASSERT_TRUE(failed.is_object()) << results[2];
    EXPECT_GT(failed["count"].get<int>(), 0);
    EXPECT_EQ(failed["devices"][0]["address"], "0x14");
    EXPECT_EQ(failed["devices"][0]["device"], "demodulator");

    TvcardRun strict = run_tvcard(
        {"--strict", "--xbar-registry", crossbar_file("mute3.reg", 0), "run", "-"}, script);
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_THAT(strict.err, HasSubstr("bus transfer(s) failed although the drivers reported "
                                      "success\n  --strict makes that a failure"));
    EXPECT_EQ(run_tvcard({"--strict", "tune", "--channel", "3"}).exit_code, 0)
        << "a clean run stays clean";
}

// A run that writes no trace keeps only the newest records, yet a long command
// under a fault plan still gets its exact count of failed transfers: the same
// as a run that keeps its whole trace, never "At least".
TEST(TvcardCard, FailedTransfersAreCountedExactlyWhateverTheTraceKeeps) {
    const std::string faults =
        write_file("nack_demod.json", R"({"faults": [{"kind": "i2c_nack", "device": "0x14",
                                          "at": 200, "count": 0}]})")
            .string();
    const std::string script = "tune --channel 14 --mode atsc\nwatch 5\n";
    const std::string trace = (std::filesystem::path(faults).parent_path() / "kept.jsonl").string();

    TvcardRun untraced = run_tvcard({"--faults", faults, "run", "-"}, script);
    TvcardRun traced = run_tvcard({"--faults", faults, "--trace", trace, "run", "-"}, script);
    ASSERT_EQ(untraced.exit_code, 0) << untraced.err;
    ASSERT_EQ(traced.exit_code, 0) << traced.err;
    const std::regex said("([0-9]+) bus transfers failed during this command");
    std::vector<std::string> counts;
    for (auto it = std::sregex_iterator(traced.out.begin(), traced.out.end(), said);
         it != std::sregex_iterator(); ++it)
        counts.push_back((*it)[1]);
    ASSERT_EQ(counts.size(), 2u) << traced.out;
    EXPECT_GT(std::stoul(counts[0]), 5'000u) << "more than the untraced run keeps";
    for (const std::string& count : counts)
        EXPECT_THAT(untraced.out, HasSubstr("\n" + count + " bus transfers failed")) << count;
    EXPECT_THAT(untraced.out + traced.out, Not(HasSubstr("At least")));

    TvcardRun doc = run_tvcard({"--json", "--faults", faults, "run", "-"}, script);
    ASSERT_EQ(doc.exit_code, 0) << doc.err;
    const json results = json::parse(doc.out)["results"];
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const json& failed = results[i]["output"]["failed_transfers"];
        EXPECT_EQ(failed["count"].get<std::uint64_t>(), std::stoul(counts[i])) << failed;
        EXPECT_EQ(failed["at_least"], false);
    }
}

// The tuner's first switch to ATSC resets the BTSC processor through pin 3;
// the crossbar still reports its audio route.
TEST(TvcardCard, AudioRoutedButSilentIsRemarkedOnInRouteXbarAndStatus) {
    const std::string remark = "The card's audio output is silent although the crossbar routes "
                               "input 3 (";
    TvcardRun run =
        run_tvcard({"run", "-"},
                   "route --audio tuner\nstatus\nmode atsc\nxbar\nstatus\nroute --video tuner\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::size_t switched = run.out.find("> mode atsc");
    ASSERT_NE(switched, std::string::npos);
    EXPECT_EQ(run.out.substr(0, switched).find(remark), std::string::npos)
        << "the route holds before the switch";
    EXPECT_EQ(count_of(run.out.substr(switched), remark), 3u) << run.out;

    TvcardRun doc = run_tvcard({"--json", "run", "-"}, "route --audio tuner\nmode atsc\nstatus\n");
    ASSERT_EQ(doc.exit_code, 0) << doc.err;
    json results = json::parse(doc.out)["results"];
    EXPECT_THAT(results[2]["output"]["audio_remark"].get<std::string>(), HasSubstr(remark));
    EXPECT_FALSE(results[0]["output"].contains("audio_remark"));
}

// Cable channels: found by scan, never held, and watch says why.
TEST(TvcardCard, CableQamChannelsAreMarkedInScanAndExplainedInWatch) {
    TvcardRun scan = run_tvcard({"run", "-"}, "input inside\nscan --first 59 --last 63\n");
    ASSERT_EQ(scan.exit_code, 0) << scan.err;
    EXPECT_THAT(scan.out, HasSubstr("CABLE-60 (on the air, no lock) (256-QAM cable: not held)\n"));
    EXPECT_THAT(scan.out, HasSubstr("CABLE-62 (on the air, no lock) (64-QAM cable: not held)\n"));
    EXPECT_THAT(scan.out, HasSubstr("No channel locked.\n"));

    TvcardRun doc = run_tvcard({"--json", "run", "-"}, "input inside\nscan --first 62 --last 62\n");
    json row = json::parse(doc.out)["results"][1]["output"]["channels"][0];
    EXPECT_EQ(row["cable"], (json{{"modulation", "64-QAM"}, {"held", false}})) << row;

    struct Case {
        unsigned channel;
        const char* line;
    };
    for (const Case& c :
         {Case{62, "This is a 64-QAM cable station: the tracking cycle locks it in its direct tune "
                   "and loses it at once"},
          Case{60, "This is a 256-QAM cable station: the tracking cycle never runs the 256-QAM "
                   "program"}}) {
        TvcardRun watch =
            run_tvcard({"run", "-"}, "input inside\ntune --channel " + std::to_string(c.channel) +
                                         " --mode atsc\nwatch 1\n");
        ASSERT_EQ(watch.exit_code, 0) << watch.err;
        EXPECT_THAT(watch.out, HasSubstr(c.line));
    }
    EXPECT_THAT(run_tvcard({"run", "-"}, "tune --channel 14 --mode atsc\nwatch 1\n").out,
                Not(HasSubstr("cable station")));
}

TEST(TvcardCard, HelpCardListsEveryCardAndTheOptions) {
    TvcardRun run = run_tvcard({"help", "card"});
    ASSERT_EQ(run.exit_code, 0);
    for (const char* name : {"  builtin", "  analog", "tvcard --card analog tune --channel 3"})
        EXPECT_THAT(run.out, HasSubstr(name));
    TvcardRun overview = run_tvcard({"help"});
    EXPECT_THAT(overview.out, HasSubstr("--card NAME"));
    EXPECT_THAT(overview.out, HasSubstr("--strict"));
}

} // namespace
