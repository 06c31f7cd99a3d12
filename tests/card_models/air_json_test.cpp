// Air descriptions in JSON: a full station read field by field, the built-in
// air written out and read back, and each kind of bad file refused with a
// message naming the file, the place and the fault.
#include "card/air/air_json.h"

#include "card/air/channel_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using card::Connector;
using card::Modulation;

constexpr const char* kSource = "air file 'scan.json'";

TEST(AirJson, ReadsEveryFieldOfAStation) {
    const card::Air air = card::parse_air_json(R"({
        // Comments are allowed.
        "stations": [
            { "name": "KXYZ-DT", "frequency": 573250000, "kind": "8VSB", "connector": "inside",
              "level_dbmv": -12.5, "noise_dbmv": -44,
              "echoes": [ { "delay_us": 3.5, "amplitude": 0.25, "moving": true },
                          { "delay_us": -0.5, "amplitude": 0.1 } ],
              "cochannel": true,
              "fade": { "at": 10, "over": 2.5, "loss_db": 25 },
              "disappears_at": 30 },
            { "channel": 5, "kind": "analog" }
        ] })",
                                               kSource);
    ASSERT_EQ(air.stations().size(), 2u);
    card::Station full;
    full.name = "KXYZ-DT";
    full.frequency = 573'250'000;
    full.modulation = Modulation::Vsb8;
    full.connector = Connector::Inside;
    full.level_dbmv = -12.5;
    full.noise_dbmv = -44;
    full.echoes = {{3.5, 0.25, true}, {-0.5, 0.1, false}};
    full.cochannel = true;
    full.fade = card::Fade{10 * hk::kSecond, 25 * hk::kSecond / 10, 25};
    full.disappears_at = 30 * hk::kSecond;
    EXPECT_EQ(air.stations()[0], full);

    // Only the kind and the place are needed.
    card::Station plain;
    plain.frequency = 77'250'000;
    EXPECT_EQ(air.stations()[1], plain);
}

TEST(AirJson, TheBuiltInAirReadsBackAsItWasWritten) {
    const card::Air air = card::default_air();
    const card::Air again = card::parse_air_json(card::air_to_json(air));
    EXPECT_EQ(again.stations(), air.stations());
}

TEST(AirJson, FadesAndDisappearancesReadBackToTheSameVirtualTime) {
    card::Air air;
    card::Station s;
    s.frequency = 100'000'000;
    s.fade = card::Fade{12'345'678, 7, 3.25};
    s.disappears_at = 987'654'321;
    air.add(s);
    EXPECT_EQ(card::parse_air_json(card::air_to_json(air)).stations(), air.stations());
}

struct BadAir {
    const char* name;
    const char* text;
    const char* message; // the whole message, or its start when `prefix`
    bool prefix = false;
};

class BadAirTest : public ::testing::TestWithParam<BadAir> {};

TEST_P(BadAirTest, IsRefusedWithWhereAndWhat) {
    const BadAir& c = GetParam();
    try {
        card::parse_air_json(c.text, kSource);
        FAIL() << "accepted";
    } catch (const card::AirFileError& error) {
        const std::string what = error.what();
        if (c.prefix)
            EXPECT_EQ(what.substr(0, std::string(c.message).size()), c.message) << what;
        else
            EXPECT_EQ(what, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadAirTest,
    ::testing::Values(
        BadAir{"NotJson", R"({ "stations": [ }")",
               "air file 'scan.json', line 1, column 17: not JSON: ", true},
        BadAir{"NotJsonOnALaterLine", "{\n  \"stations\": [\n    { \"kind\": analog }\n  ]\n}",
               "air file 'scan.json', line 3, column 15: not JSON: ", true},
        BadAir{"NumberTooLarge", R"({"stations": 1e999})",
               "air file 'scan.json': not readable JSON: ", true},
        BadAir{"TopLevelArray", "[]",
               "air file 'scan.json': top level: must be an object with a \"stations\" array"},
        BadAir{"NoStations", "{}", "air file 'scan.json': top level: needs \"stations\""},
        BadAir{"UnknownTopLevelKey", R"({"stations": [], "station": []})",
               "air file 'scan.json': top level: unknown key \"station\" (known: stations)"},
        BadAir{"StationsNotAnArray", R"({"stations": {}})",
               "air file 'scan.json': stations: must be an array of stations"},
        BadAir{"StationNotAnObject", R"({"stations": [5]})",
               "air file 'scan.json': stations[0]: a station must be an object"},
        BadAir{"MisspeltKey", R"({"stations": [{"channel": 3, "kind": "analog", "levl_dbmv": 2}]})",
               "air file 'scan.json': stations[0]: unknown key \"levl_dbmv\" (known: name, "
               "channel, frequency, kind, connector, level_dbmv, noise_dbmv, echoes, cochannel, "
               "fade, disappears_at)"},
        BadAir{"ChannelAndFrequency",
               R"({"stations": [{"channel": 3, "frequency": 61250000, "kind": "analog"}]})",
               "air file 'scan.json': stations[0]: give \"channel\" or \"frequency\", not both"},
        BadAir{"NeitherChannelNorFrequency", R"({"stations": [{"kind": "analog"}]})",
               "air file 'scan.json': stations[0]: needs a \"channel\" or a \"frequency\""},
        BadAir{"ChannelAboveThePlan", R"({"stations": [{"channel": 70, "kind": "analog"}]})",
               "air file 'scan.json': stations[0].channel: 70 is not a US broadcast channel (2 "
               "to 69)"},
        BadAir{"ChannelOne", R"({"stations": [{"channel": 1, "kind": "analog"}]})",
               "air file 'scan.json': stations[0].channel: 1 is not a US broadcast channel (2 to "
               "69)"},
        BadAir{"ChannelAsText", R"({"stations": [{"channel": "5", "kind": "analog"}]})",
               "air file 'scan.json': stations[0].channel: must be a whole number of at least 0, "
               "not \"5\""},
        BadAir{"FrequencyZero", R"({"stations": [{"frequency": 0, "kind": "analog"}]})",
               "air file 'scan.json': stations[0].frequency: 0 Hz is out of range (1 to "
               "4294967295)"},
        BadAir{"FrequencyPast32Bits",
               R"({"stations": [{"frequency": 5000000000, "kind": "analog"}]})",
               "air file 'scan.json': stations[0].frequency: 5000000000 Hz is out of range (1 to "
               "4294967295)"},
        BadAir{"NegativeFrequency", R"({"stations": [{"frequency": -5, "kind": "analog"}]})",
               "air file 'scan.json': stations[0].frequency: must be a whole number of at least "
               "0, not -5"},
        BadAir{"NoKind", R"({"stations": [{"channel": 3}]})",
               "air file 'scan.json': stations[0]: needs \"kind\""},
        BadAir{"UnknownKind", R"({"stations": [{"channel": 3, "kind": "9vsb"}]})",
               "air file 'scan.json': stations[0].kind: \"9vsb\" is not a modulation (analog, "
               "8vsb, 64qam, 256qam)"},
        BadAir{"UnknownConnector",
               R"({"stations": [{"channel": 3, "kind": "analog", "connector": "roof"}]})",
               "air file 'scan.json': stations[0].connector: \"roof\" is not a connector (inside, "
               "outside)"},
        BadAir{"LevelAsText",
               R"({"stations": [{"channel": 3, "kind": "analog", "level_dbmv": "loud"}]})",
               "air file 'scan.json': stations[0].level_dbmv: must be a number, not \"loud\""},
        BadAir{"EchoesNotAnArray",
               R"({"stations": [{"channel": 3, "kind": "analog", "echoes": 2}]})",
               "air file 'scan.json': stations[0].echoes: must be an array of echoes"},
        BadAir{"EchoTooStrong",
               R"({"stations": [{"channel": 3, "kind": "analog",
                                 "echoes": [{"delay_us": 1, "amplitude": 1.5}]}]})",
               "air file 'scan.json': stations[0].echoes[0].amplitude: must be between 0 and 1 "
               "(of the main path), not 1.5"},
        BadAir{"EchoWithoutDelay",
               R"({"stations": [{"channel": 3, "kind": "analog",
                                 "echoes": [{"amplitude": 0.5}]}]})",
               "air file 'scan.json': stations[0].echoes[0]: needs \"delay_us\""},
        BadAir{"FadeGainingLevel",
               R"({"stations": [{"channel": 3, "kind": "analog",
                                 "fade": {"at": 1, "loss_db": -3}}]})",
               "air file 'scan.json': stations[0].fade.loss_db: a fade takes level away: must be "
               "0 or more, not -3"},
        BadAir{"FadeBeforeBoot",
               R"({"stations": [{"channel": 3, "kind": "analog",
                                 "fade": {"at": -1, "loss_db": 3}}]})",
               "air file 'scan.json': stations[0].fade.at: must be between 0 and 1e9 seconds, not "
               "-1"},
        BadAir{"DisappearsTooLate",
               R"({"stations": [{"channel": 3, "kind": "analog", "disappears_at": 1e12}]})",
               "air file 'scan.json': stations[0].disappears_at: must be between 0 and 1e9 "
               "seconds, not 1000000000000.0"},
        BadAir{"CochannelAsText",
               R"({"stations": [{"channel": 3, "kind": "analog", "cochannel": "yes"}]})",
               "air file 'scan.json': stations[0].cochannel: must be true or false, not \"yes\""},
        BadAir{"TwoStationsInOnePlace",
               R"({"stations": [{"channel": 3, "kind": "analog"},
                                {"channel": 5, "kind": "analog"},
                                {"frequency": 61250000, "kind": "8vsb"}]})",
               "air file 'scan.json': stations[2]: the outside connector already has a station at "
               "61250000 Hz (stations[0])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AirFile, LoadsFromAFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("air_file_test_" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(path);
        out << R"({"stations": [{"channel": 14, "kind": "256qam", "connector": "inside"}]})";
    }
    const card::Air air = card::load_air_file(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(air.stations().size(), 1u);
    EXPECT_EQ(air.stations()[0].frequency, *card::channel_frequency(14));
    EXPECT_EQ(air.stations()[0].modulation, Modulation::Qam256);
}

// Arrays and objects inside one another are refused past a depth before the
// tree is built or quoted, where tens of thousands of levels ran the stack out.
TEST(AirJson, DeepNestingIsRefusedWithTheDepthAndThePlace) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\"stations\": " + std::string(60'000, '[') + std::string(60'000, ']') + "}",
         "air file 'scan.json', line 1, column 77: nested deeper than 64 levels of arrays and "
         "objects"},
        {"{\"stations\": [{\"channel\": 3, \"kind\": " + std::string(61, '[') +
             std::string(61, ']') + "}]}",
         "air file 'scan.json': stations[0].kind: must be a string, not " + std::string(37, '[') +
             "..."},
    };
    for (const auto& c : cases) {
        try {
            card::parse_air_json(c.text, kSource);
            ADD_FAILURE() << "accepted";
        } catch (const card::AirFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// A file read without end or a folder is refused with the reason.
TEST(AirFile, ADeviceWithoutEndAndAFolderAreRefused) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/dev/zero", "air file '/dev/zero' is larger than 4194304 bytes; not read"},
        {folder, "air file '" + folder + "' cannot be read: Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            card::load_air_file(c.path);
            ADD_FAILURE() << "loaded " << c.path;
        } catch (const card::AirFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(AirFile, AMissingFileIsNamed) {
    try {
        card::load_air_file("/nonexistent/air.json");
        FAIL() << "loaded";
    } catch (const card::AirFileError& error) {
        EXPECT_STREQ(error.what(),
                     "air file '/nonexistent/air.json' cannot be read (missing, or not readable)");
    }
}

TEST(AirFile, FaultsInAFileNameIt) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("air_fault_test_" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(path);
        out << R"({"stations": [{"channel": 99, "kind": "analog"}]})";
    }
    try {
        card::load_air_file(path.string());
        FAIL() << "loaded";
    } catch (const card::AirFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "air file '" + path.string() +
                      "': stations[0].channel: 99 is not a US broadcast channel (2 to 69)");
    }
    std::filesystem::remove(path);
}

} // namespace
