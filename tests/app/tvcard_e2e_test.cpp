// tvcard run as a process on the built-in card: what it prints for people and
// for programs, the drivers' debug output, scripts, settings files and traces.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

const char* kTunerCategory = "{A799A800-A46D-11D0-A18C-00A02401DCD4}";
const char* kVideoMedium = "{A19DC0E0-3B39-11D1-905F-0000C0CC16BA}";
const char* kAudioMedium = "{A19DC0E1-3B39-11D1-905F-0000C0CC16BA}";

json parse_out(const TvcardRun& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    try {
        return json::parse(run.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out;
        return json::object();
    }
}

std::string settings_file(const std::string& name, unsigned type, unsigned address = 0xC2) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    char values[256];
    std::snprintf(values, sizeof values,
                  "\"TunerType\"=dword:%08x\n\"TunerBrand\"=dword:00000006\n"
                  "\"TunerI2CAddress\"=dword:%08x\n\"TunerInput\"=dword:00000000\n"
                  "\"TunerMode\"=dword:00000001\n",
                  type, address);
    return write_file(name, "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\n[" + key +
                                "\\DriverData]\n" + values)
        .string();
}

TEST(TvcardInfo, ShowsTheTunerFilterInWords) {
    TvcardRun run = run_tvcard({"info"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(std::string("KSCATEGORY_TVTUNER ") + kTunerCategory + "\n"));
    // The crossbar's device starts first and its filter is filter 0.
    EXPECT_THAT(run.out, HasSubstr("filter 1: tuner (driver plimtor), 2 pins\n"));
    EXPECT_THAT(run.out, HasSubstr(std::string("pin 0  output  tuner video  medium ") +
                                   kVideoMedium + ", Id 0, Flags 0\n"));
    EXPECT_THAT(run.out, HasSubstr(std::string("pin 1  output  tuner audio  medium ") +
                                   kAudioMedium + ", Id 0, Flags 0\n"));
    EXPECT_EQ(run.err, "");
}

TEST(TvcardInfo, GivesProgramsTheFiltersPinsAndGraphInJson) {
    json doc = parse_out(run_tvcard({"--json", "info"}));
    ASSERT_TRUE(doc["filters"].is_array());
    ASSERT_GE(doc["filters"].size(), 1u);
    // Listed in the order the filters were registered: the tuner's last.
    const json& tuner = doc["filters"].back();
    EXPECT_EQ(tuner["category"]["name"], "KSCATEGORY_TVTUNER");
    EXPECT_EQ(tuner["category"]["guid"], kTunerCategory);
    EXPECT_EQ(tuner["driver"], "plimtor");
    ASSERT_EQ(tuner["pins"].size(), 2u);
    const char* mediums[] = {kVideoMedium, kAudioMedium};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tuner["pins"][i]["direction"], "output");
        EXPECT_EQ(tuner["pins"][i]["name"], i == 0 ? "tuner video" : "tuner audio");
        EXPECT_EQ(tuner["pins"][i]["medium"], (json{{"Set", mediums[i]}, {"Id", 0}, {"Flags", 0}}));
    }
    const json& connections = doc["graph"]["connections"];
    for (const json& filter : doc["filters"]) {
        if (filter["category"]["name"] != "KSCATEGORY_CROSSBAR")
            continue;
        // The crossbar's tuner video input carries the tuner's video medium.
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_EQ(connections[0]["from"], (json{{"filter", tuner["index"]}, {"pin", 0}}));
        EXPECT_EQ(connections[0]["to"]["filter"], filter["index"]);
        EXPECT_EQ(connections[0]["medium"]["Set"], kVideoMedium);
        return;
    }
    EXPECT_TRUE(connections.empty());
}

// The folder tvcard runs in is the user's, not a place to load libraries
// from: files there named like the libraries it needs are never opened.
TEST(TvcardStart, RunsTheSameInAFolderHoldingFilesNamedLikeItsLibraries) {
    const std::filesystem::path folder = test_directory() / "planted";
    std::filesystem::create_directories(folder);
    for (const char* name :
         {"libhostkernel.so", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6"})
        std::ofstream(folder / name) << "not a library";
    const TvcardRun elsewhere = run_tvcard({"tune", "--channel", "3"});
    const TvcardRun planted = run_program(TVCARD_EXE, {"tune", "--channel", "3"}, folder, {});
    EXPECT_EQ(planted.exit_code, 0) << planted.err;
    EXPECT_EQ(planted.err, "");
    EXPECT_EQ(planted.out, elsewhere.out);
}

TEST(TvcardDebugLevel, ShowsTheDriversLinesOnStandardError) {
    TvcardRun run = run_tvcard({"--debug-level", "1", "info"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("plimtor: TunerSetPhilips1236DCntrlBytes\n"
                                   "plimtor: ulTunerInput = 0\n"
                                   "plimtor: ulTunerMode  = 1\n"
                                   "plimtor: Tuner Input = outside connector, Tuner Mode = TV\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("plimtor:")));

    TvcardRun trace_only = run_tvcard({"--debug-level=0", "info"});
    EXPECT_THAT(trace_only.err, HasSubstr("plimtor: TunerSetPhilips1236DCntrlBytes\n"));
    EXPECT_THAT(trace_only.err, Not(HasSubstr("ulTunerMode")));

    TvcardRun silent = run_tvcard({"info"});
    EXPECT_THAT(silent.err, Not(HasSubstr("plimtor")));
}

TEST(TvcardTune, ProgramsThePllAndPrintsTheBytesAndTheStatus) {
    TvcardRun run = run_tvcard({"tune", "--channel", "3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Tuned 61250000 Hz (61.25 MHz), channel 3, in TV mode on the "
                                   "outside connector.\n"));
    std::size_t first = run.out.find("  06 B0 CE A3\n");
    std::size_t second = run.out.find("  06 B0 8E A3\n");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_THAT(run.out, HasSubstr("CurrentFrequency   61250000 Hz (61.25 MHz)\n"));
    EXPECT_THAT(run.out, HasSubstr("Busy               0 (PLL locked)\n"));
    // What the card's tuner module receives there, as a signal meter shows it.
    EXPECT_THAT(run.out, HasSubstr("On the air: WAAA (analog) on the outside connector"));
}

TEST(TvcardTune, GivesTheRecordsWithThePlatformFieldNamesInJson) {
    json doc = parse_out(run_tvcard({"--json", "tune", "61250000", "--input", "inside"}));
    ASSERT_EQ(doc["requests"].size(), 2u);
    EXPECT_EQ(doc["requests"][0]["property"], "KSPROPERTY_TUNER_INPUT");
    EXPECT_EQ(doc["requests"][0]["record"]["InputIndex"], 1);
    EXPECT_EQ(doc["requests"][1]["property"], "KSPROPERTY_TUNER_FREQUENCY");
    EXPECT_EQ(doc["requests"][1]["verb"], "set");
    EXPECT_EQ(doc["requests"][1]["status"], "STATUS_SUCCESS");
    EXPECT_EQ(doc["requests"][1]["record"]["Frequency"], 61250000);

    const json& status = doc["properties"]["KSPROPERTY_TUNER_STATUS"];
    EXPECT_EQ(status["status"], "STATUS_SUCCESS");
    EXPECT_EQ(
        status["record"],
        (json{
            {"CurrentFrequency", 61250000}, {"PLLOffset", 0}, {"SignalStrength", 0}, {"Busy", 0}}));
    EXPECT_EQ(doc["properties"]["KSPROPERTY_TUNER_INPUT"]["record"]["InputIndex"], 1);
    EXPECT_EQ(doc["properties"]["KSPROPERTY_TUNER_MODE"]["record"]["Mode"], 1);
    // The tuner's settling time, 150 ms, unless --wait says otherwise.
    EXPECT_EQ(doc["waited_100ns"], 1'500'000);
    ASSERT_EQ(doc["pll_writes"].size(), 2u);
    EXPECT_EQ(doc["pll_writes"][0]["address"], 0xC2);
    EXPECT_EQ(doc["pll_writes"][0]["bytes"], (json{0x06, 0xB0, 0xCE, 0xA2}));
    EXPECT_EQ(doc["pll_writes"][1]["bytes"], (json{0x06, 0xB0, 0x8E, 0xA2}));
    EXPECT_EQ(doc["pll_writes"][1]["acknowledged"], true);
    EXPECT_LT(doc["pll_writes"][0]["time_100ns"], doc["pll_writes"][1]["time_100ns"]);
    EXPECT_EQ(doc["reception"]["connector"], "inside");
    EXPECT_EQ(doc["reception"]["locked"], true);
}

TEST(TvcardTune, InAtscModeTheDividerCarriesTheDigitalOffset) {
    json doc = parse_out(
        run_tvcard({"--json", "tune", "--channel", "2", "--mode", "atsc", "--wait", "0.5"}));
    EXPECT_EQ(doc["requests"][0]["property"], "KSPROPERTY_TUNER_MODE");
    EXPECT_EQ(doc["requests"][0]["record"]["Mode"], 16);
    EXPECT_EQ(doc["requests"][1]["record"]["Channel"], 2);
    EXPECT_EQ(doc["waited_100ns"], 5'000'000);
    ASSERT_GE(doc["pll_writes"].size(), 1u);
    EXPECT_EQ(doc["pll_writes"][0]["bytes"], (json{0x06, 0x50, 0xCE, 0xA1}));
    EXPECT_EQ(doc["properties"]["KSPROPERTY_TUNER_MODE"]["record"]["Mode"], 16);
}

// The demodulator follows the tuner module's digital path: an 8VSB station
// locks and the status says so; a channel with nothing on it does not.
TEST(TvcardTune, InAtscModeTheSignalStrengthSaysWhetherTheDemodulatorLocked) {
    struct Case {
        const char* channel;
        int strength;
    };
    for (const Case& c : {Case{"14", 100}, Case{"20", 0}}) {
        json doc = parse_out(run_tvcard(
            {"--json", "tune", "--channel", c.channel, "--mode", "atsc", "--wait", "3"}));
        const json& status = doc["properties"]["KSPROPERTY_TUNER_STATUS"]["record"];
        EXPECT_EQ(status["SignalStrength"], c.strength) << "channel " << c.channel;
        EXPECT_EQ(status["Busy"], 0) << "channel " << c.channel;
    }

    TvcardRun regs = run_tvcard({"run", "-"}, "tune --channel 14 --mode atsc --wait 2\nregs\n");
    ASSERT_EQ(regs.exit_code, 0) << regs.err;
    EXPECT_THAT(regs.out, HasSubstr("> regs\n"));
    EXPECT_THAT(regs.out, HasSubstr("8VSB lock (locked)"));
}

TEST(TvcardCapsAndStatus, PrintTheRecordsWithTheirFieldNames) {
    json caps = parse_out(run_tvcard({"caps", "--json"}));
    const json& c = caps["properties"]["KSPROPERTY_TUNER_CAPS"]["record"];
    EXPECT_EQ(c["ModesSupported"], 17);
    EXPECT_EQ(c["VideoMedium"]["Set"], kVideoMedium);
    EXPECT_EQ(c["TVAudioMedium"]["Set"], kAudioMedium);
    EXPECT_EQ(c["RadioAudioMedium"]["Set"], "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(caps["properties"]["KSPROPERTY_TUNER_MODE_CAPS"]["record"],
              (json{{"Mode", 1},
                    {"StandardsSupported", 1},
                    {"MinFrequency", 55250000},
                    {"MaxFrequency", 801250000},
                    {"TuningGranularity", 62500},
                    {"NumberOfInputs", 2},
                    {"SettlingTime", 150},
                    {"Strategy", 1}}));

    json status = parse_out(run_tvcard({"--json", "status"}));
    const json& s = status["properties"]["KSPROPERTY_TUNER_STATUS"]["record"];
    EXPECT_EQ(s["CurrentFrequency"], 0);
    EXPECT_EQ(s["Busy"], 1); // nothing programmed: the PLL is not locked
    EXPECT_EQ(status["properties"]["KSPROPERTY_TUNER_MODE"]["record"]["Mode"], 1);
    EXPECT_EQ(status["properties"]["KSPROPERTY_TUNER_INPUT"]["record"]["InputIndex"], 0);

    TvcardRun words = run_tvcard({"caps"});
    EXPECT_THAT(words.out, HasSubstr("  SettlingTime       150 ms\n"));
    EXPECT_THAT(words.out, HasSubstr("  Strategy           1 (PLL)\n"));
}

TEST(TvcardRun, KeepsTheCardUpFromOneLineToTheNext) {
    std::string script = write_file("scenario.txt", "# ATSC and back\n"
                                                    "mode atsc\n"
                                                    "caps\n"
                                                    "tune --channel 30 --wait 0\n"
                                                    "wait 2\n"
                                                    "status   # still tuned\n"
                                                    "mode tv\n"
                                                    "caps\n")
                             .string();
    json doc = parse_out(run_tvcard({"--json", "run", script}));
    const json& results = doc["results"];
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[0]["line"], 2);
    EXPECT_EQ(results[0]["text"], "mode atsc");
    EXPECT_EQ(
        results[1]["output"]["properties"]["KSPROPERTY_TUNER_MODE_CAPS"]["record"]["Strategy"], 4);
    const json& status = results[4]["output"]["properties"]["KSPROPERTY_TUNER_STATUS"]["record"];
    EXPECT_EQ(status["CurrentFrequency"], 567250000);
    EXPECT_EQ(status["Busy"], 0);
    EXPECT_GE(results[4]["output"]["time_100ns"].get<std::int64_t>() -
                  results[2]["output"]["time_100ns"].get<std::int64_t>(),
              2 * 10'000'000);
    EXPECT_EQ(
        results[6]["output"]["properties"]["KSPROPERTY_TUNER_MODE_CAPS"]["record"]["Strategy"], 1);

    TvcardRun words = run_tvcard({"run", script});
    ASSERT_EQ(words.exit_code, 0) << words.err;
    EXPECT_THAT(words.out,
                HasSubstr("> mode atsc\nTuner mode is ATSC (KSPROPERTY_TUNER_MODE 16).\n"));
    EXPECT_THAT(words.out, HasSubstr("\n> wait 2\nWaited 2.000 s of virtual time"));
}

TEST(TvcardRun, ReadsTheScriptFromStandardInput) {
    TvcardRun run = run_tvcard({"run", "-"}, "tune 67.25MHz\nstatus\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("> status\nKSPROPERTY_TUNER_STATUS at "));
    EXPECT_THAT(run.out, HasSubstr("CurrentFrequency   67250000 Hz (67.25 MHz)"));
}

TEST(TvcardRegistry, SavesWhatTheDriverWroteBackToTheFile) {
    std::string file = settings_file("tuner.reg", 5);
    TvcardRun run = run_tvcard({"--registry", file, "input", "inside"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("tvcard: saved the tuner's changed settings to " + file));
    EXPECT_THAT(read_file(file), HasSubstr("\"TunerInput\"=dword:00000001"));

    // The next session starts from the saved input.
    json doc = parse_out(run_tvcard({"--json", "--registry", file, "status"}));
    EXPECT_EQ(doc["properties"]["KSPROPERTY_TUNER_INPUT"]["record"]["InputIndex"], 1);
}

TEST(TvcardTrace, WritesTheBusTraceInTheFormatItsNameAsks) {
    std::string text = (test_directory() / "bus.txt").string();
    TvcardRun run = run_tvcard({"--trace", text, "tune", "--channel", "3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(read_file(text), HasSubstr(" tuner S W C2 A 06 A B0 A CE A A3 A P\n"));

    std::string lines = (test_directory() / "bus.jsonl").string();
    ASSERT_EQ(run_tvcard({"--trace", lines, "tune", "--channel", "3"}).exit_code, 0);
    std::istringstream in(read_file(lines));
    std::string line;
    int tuner_writes = 0;
    while (std::getline(in, line)) {
        json record = json::parse(line);
        if (record["type"] == "transaction" && record["address"] == 0xC2)
            ++tuner_writes;
    }
    EXPECT_EQ(tuner_writes, 2);
}

TEST(TvcardHelp, PrintsTheCommandsAndOptions) {
    TvcardRun run = run_tvcard({"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, HasSubstr("Usage: tvcard [global options] COMMAND [arguments]"));
    EXPECT_THAT(run.out, HasSubstr("--registry FILE.reg"));
    EXPECT_EQ(run_tvcard({"help"}).out, run.out);
}

// A schedule seed replays exactly, and seed 0 is the run without one.
TEST(TvcardScheduleSeed, TheSameSeedGivesTheSameTraceByteForByte) {
    const std::string script = "tune --channel 14 --mode atsc\nwait 1\ntune --channel 27 --mode "
                               "atsc\nmode tv\ntune --channel 3\n";
    const auto trace_of = [&](std::vector<std::string> seed) {
        const std::filesystem::path trace = test_directory() / "seeded.jsonl";
        std::vector<std::string> args = {"--trace", trace.string()};
        args.insert(args.end(), seed.begin(), seed.end());
        args.insert(args.end(), {"run", "-"});
        TvcardRun run = run_tvcard(args, script);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return read_file(trace);
    };
    const std::string plain = trace_of({});
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(trace_of({"--schedule-seed", "0"}), plain);
    for (const char* seed : {"7", "8"})
        EXPECT_EQ(trace_of({"--schedule-seed", seed}), trace_of({"--schedule-seed", seed}))
            << "seed " << seed;
    TvcardRun refused = run_tvcard({"--schedule-seed", "-1", "info"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_THAT(refused.err,
                HasSubstr("--schedule-seed needs a whole number of 0 or more, not '-1'"));
}

} // namespace
