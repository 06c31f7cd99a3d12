// Channel files run as a process: scan -o writes what it found (dvbv5 or zap
// lines), tune --from and tune --station tune back from a file or the air, and
// scan --input scans the other connector.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(TvcardChannelFile, ScanWritesTheStationsFoundInDvbv5Form) {
    const auto file = test_directory() / "channels.conf";
    TvcardRun run = run_tvcard({"scan", "--first", "14", "--last", "30", "-o", file.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Wrote 2 station(s) to " + file.string() + " (dvbv5).\n"));
    EXPECT_EQ(read_file(file), "[KCCC-DT]\n"
                               "\t# tvcard channel 14, tuned at 471250000 Hz\n"
                               "\t# tvcard input outside\n"
                               "\tDELIVERY_SYSTEM = ATSC\n"
                               "\tFREQUENCY = 473000000\n"
                               "\tMODULATION = VSB/8\n"
                               "\tINVERSION = AUTO\n"
                               "\n"
                               "[KDDD-DT]\n"
                               "\t# tvcard channel 27, tuned at 549250000 Hz\n"
                               "\t# tvcard input outside\n"
                               "\tDELIVERY_SYSTEM = ATSC\n"
                               "\tFREQUENCY = 551000000\n"
                               "\tMODULATION = VSB/8\n"
                               "\tINVERSION = AUTO\n"
                               "\n");
}

TEST(TvcardChannelFile, ScanWritesZapLinesWhenAsked) {
    const auto file = test_directory() / "channels.zap";
    TvcardRun run = run_tvcard(
        {"scan", "--first", "14", "--last", "30", "-o", file.string(), "--format", "zap"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(file), "KCCC-DT:473000000:8VSB:0:0:0\nKDDD-DT:551000000:8VSB:0:0:0\n");
}

struct TuneCase {
    const char* name;
    std::vector<std::string> scan; // writes the file, empty for none
    std::vector<std::string> tune;
    std::string said;
};

class TvcardTuneByName : public ::testing::TestWithParam<TuneCase> {};

TEST_P(TvcardTuneByName, TunesTheStationsChannelModeAndInput) {
    const auto file = test_directory() / "found.conf";
    const TuneCase& c = GetParam();
    if (!c.scan.empty()) {
        std::vector<std::string> scan = c.scan;
        scan.insert(scan.end(), {"-o", file.string()});
        ASSERT_EQ(run_tvcard(scan).exit_code, 0);
    }
    std::vector<std::string> tune;
    for (const std::string& word : c.tune)
        tune.push_back(word == "FILE" ? file.string() : word);
    TvcardRun run = run_tvcard(tune);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.said));
}

INSTANTIATE_TEST_SUITE_P(
    Stations, TvcardTuneByName,
    ::testing::Values(
        TuneCase{"FromAScanFileInAnyCase",
                 {"scan", "--first", "14", "--last", "14"},
                 {"tune", "--from", "FILE", "kccc-dt"},
                 "Tuned 471250000 Hz (471.25 MHz), channel 14, in ATSC mode on the outside "
                 "connector.\n"},
        TuneCase{"FromAnInsideScanOnTheInsideConnector",
                 {"scan", "--mode", "tv", "--input", "inside", "--first", "2", "--last", "13"},
                 {"tune", "--from", "FILE", "CABLE-10"},
                 "Tuned 193250000 Hz (193.25 MHz), channel 10, in TV mode on the inside "
                 "connector.\n"},
        TuneCase{"OnTheAir",
                 {},
                 {"tune", "--station", "WBBB"},
                 "Tuned 77250000 Hz (77.25 MHz), channel 5, in TV mode on the outside "
                 "connector.\n"},
        TuneCase{"OnTheAirWithTheInputGiven",
                 {},
                 {"tune", "--station", "KCCC-DT", "--input", "inside", "--wait", "0.2"},
                 "channel 14, in ATSC mode on the inside connector.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardScanInput, ScansTheConnectorAsked) {
    TvcardRun run =
        run_tvcard({"scan", "--mode", "tv", "--input", "inside", "--first", "2", "--last", "5"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("in TV mode on the inside connector:\n"));
    EXPECT_THAT(run.out, HasSubstr("CABLE-4"));
}

struct FailCase {
    const char* name;
    std::vector<std::string> command;
    int exit_code;
    std::string said;
};

class TvcardChannelFileErrors : public ::testing::TestWithParam<FailCase> {};

TEST_P(TvcardChannelFileErrors, SayWhatIsWrong) {
    const auto bad = write_file("bad.conf", "[A]\n\tMODULATION = VSB/8\n");
    std::vector<std::string> command;
    for (const std::string& word : GetParam().command)
        command.push_back(word == "BAD" ? bad.string() : word);
    TvcardRun run = run_tvcard(command);
    EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(GetParam().said));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TvcardChannelFileErrors,
    ::testing::Values(
        FailCase{"NoSuchStation",
                 {"tune", "--station", "WZZZ"},
                 1,
                 "no station 'WZZZ' in the air\n  It lists WAAA, WBBB,"},
        FailCase{"NoSuchFile",
                 {"tune", "--from", "nowhere.conf", "A"},
                 2,
                 "cannot read the channel file 'nowhere.conf'"},
        FailCase{"BadFile", {"tune", "--from", "BAD", "A"}, 2, "line 1: [A] has no FREQUENCY"},
        FailCase{"FromWithoutAName",
                 {"tune", "--from", "BAD"},
                 2,
                 "tune --from FILE needs the name of a station in it"},
        FailCase{"StationAndFrequency", {"tune", "--station", "WAAA", "61.25MHz"}, 2, "not two"},
        FailCase{"FormatWithoutFile",
                 {"scan", "--format", "zap"},
                 2,
                 "--format says how -o FILE is written"},
        FailCase{"UnknownFormat",
                 {"scan", "-o", "x.conf", "--format", "vdr"},
                 2,
                 "unknown channel file format 'vdr'"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
