// tvcard in ATSC mode as a process on the built-in card: the tune report read
// from the demodulator chip, the channel scan and the femon-style watch.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using json = nlohmann::json;

json parse_atsc_out(const TvcardRun& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    try {
        return json::parse(run.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out;
        return json::object();
    }
}

// The default air's outside connector: what each 8VSB channel and an empty
// one give after an ATSC tune.
TEST(TvcardAtscTune, ReportsWhatTheDemodulatorChipShows) {
    struct Case {
        unsigned channel;
        bool locked;
        bool cochannel_filter;
        int min_score;
        int max_score;
    };
    const Case cases[] = {
        {14, true, false, 100, 100}, // strong
        {45, true, false, 1, 30},    // a few dB over the threshold
        {51, true, true, 100, 100},  // needs the co-channel filter
        {20, false, false, 0, 0},    // nothing there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        json doc = parse_atsc_out(run_tvcard(
            {"--json", "tune", "--channel", std::to_string(c.channel), "--mode", "atsc"}));
        const json& atsc = doc["atsc"];
        ASSERT_TRUE(atsc.is_object()) << doc.dump(2);
        const json& demod = atsc["demodulator"];
        EXPECT_EQ(demod["locked"], c.locked);
        EXPECT_EQ(demod["flags"]["cochannel_filter"], c.cochannel_filter);
        EXPECT_GE(demod["score"].get<int>(), c.min_score);
        EXPECT_LE(demod["score"].get<int>(), c.max_score);
        EXPECT_EQ(atsc["signal_strength"],
                  doc["properties"]["KSPROPERTY_TUNER_STATUS"]["record"]["SignalStrength"]);
        if (!c.locked) {
            EXPECT_TRUE(atsc["first_lock_100ns"].is_null());
            EXPECT_EQ(demod["quality_raw"], 0x7FFF);
            continue;
        }
        EXPECT_EQ(demod["modulation"], "8VSB");
        EXPECT_NE(demod["equalizer_word"], 0);
        // Acquisition runs from the end of the request to the first lock answer
        // on the bus, and the report waits until tracking latched a quality.
        const auto acquisition = atsc["acquisition_100ns"].get<std::int64_t>();
        EXPECT_GT(acquisition, 0);
        EXPECT_LT(acquisition, 3 * 10'000'000);
        EXPECT_EQ(atsc["first_lock_100ns"].get<std::int64_t>(),
                  atsc["tuned_at_100ns"].get<std::int64_t>() + acquisition);
        EXPECT_LT(demod["quality_raw"].get<int>(), 0x7FFF);
    }
}

TEST(TvcardAtscTune, TellsPeopleTheLockQualityAndAcquisitionTime) {
    TvcardRun run = run_tvcard({"tune", "--channel", "14", "--mode", "atsc"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("Demodulator at 0x0A (14), read on the card: running, locked\n"));
    EXPECT_THAT(run.out, HasSubstr("  Modulation         8VSB ("));
    EXPECT_THAT(run.out, HasSubstr("  Flags              no co-channel filter"));
    EXPECT_THAT(run.out, HasSubstr(", lock reported at "));
    EXPECT_THAT(run.out, HasSubstr("score 100\n"));
}

TEST(TvcardScan, FindsTheDefaultAirsDigitalStations) {
    json doc = parse_atsc_out(run_tvcard({"--json", "scan"}));
    ASSERT_EQ(doc["channels"].size(), 68u);
    std::vector<unsigned> locked;
    for (const json& channel : doc["channels"]) {
        EXPECT_TRUE(channel["tuned"].get<bool>()) << channel.dump();
        if (channel["locked"].get<bool>()) {
            locked.push_back(channel["channel"]);
            EXPECT_EQ(channel["modulation"], "8VSB");
            EXPECT_FALSE(channel["acquisition_100ns"].is_null());
        } else {
            EXPECT_TRUE(channel["modulation"].is_null());
        }
    }
    EXPECT_EQ(locked, (std::vector<unsigned>{14, 27, 45, 51}));
    EXPECT_EQ(doc["found"], 4);
}

TEST(TvcardScan, TvModeListsTheAnalogStationsForPeople) {
    TvcardRun run = run_tvcard({"scan", "--mode", "tv", "--first", "2", "--last", "6"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("Scan of channels 2 to 6 in TV mode on the outside connector:\n"));
    EXPECT_THAT(run.out, HasSubstr("  Ch  Frequency   Modulation Lock  Quality SNR dB Score "
                                   "Acquisition Station\n"));
    EXPECT_THAT(run.out, HasSubstr("  3   61.25 MHz   analog     yes   -       56.0   -     "));
    EXPECT_THAT(run.out, HasSubstr("  4   67.25 MHz   -          no"));
    EXPECT_THAT(run.out, HasSubstr("Locked on 2 channel(s): 3, 5.\n"));
}

TEST(TvcardWatch, PollsEveryTrackingPeriodAndReportsLockAsItComes) {
    // Tuned with no wait for lock, so the watch sees the lock arrive.
    TvcardRun run =
        run_tvcard({"--json", "run", "-"}, "tune --channel 27 --mode atsc --wait 10ms\nwatch 2\n");
    json doc = parse_atsc_out(run);
    const json& watch = doc["results"][1]["output"];
    EXPECT_EQ(watch["every_100ns"], 250 * 10'000);
    ASSERT_EQ(watch["polls"].size(), 8u);
    EXPECT_TRUE(watch["polls"].back()["locked"].get<bool>());
    ASSERT_GE(watch["events"].size(), 1u);
    EXPECT_EQ(watch["events"][0]["event"], "lock");
    for (std::size_t i = 1; i < watch["polls"].size(); ++i)
        EXPECT_EQ(watch["polls"][i]["time_100ns"].get<std::int64_t>() -
                      watch["polls"][i - 1]["time_100ns"].get<std::int64_t>(),
                  250 * 10'000);
}

TEST(TvcardWatch, PrintsALineAPollInWords) {
    TvcardRun run =
        run_tvcard({"run", "-"}, "tune --channel 14 --mode atsc\nwatch 1 --every 0.5\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out,
                HasSubstr("Watching the demodulator at 0x0A (14) for 1.000 s, every 0.500 s:\n"));
    EXPECT_THAT(run.out,
                MatchesRegex("(.|\n)*  [0-9.]+ s  LOCK  quality 0x[0-9A-F]{4} \\( ?[0-9.]+ dB\\)  "
                             "errors +[0-9]+  score 100\n(.|\n)*"));
}

TEST(TvcardWatch, EveryLineInWordsSaysWhatItsPollInJsonSays) {
    // A weak station: its quality and its error counts move from poll to
    // poll, so each line has to be made from its own poll.
    const std::string script = "tune --channel 45 --mode atsc\nwatch 300\n";
    TvcardRun words = run_tvcard({"run", "-"}, script);
    ASSERT_EQ(words.exit_code, 0) << words.err;
    json doc = parse_atsc_out(run_tvcard({"--json", "run", "-"}, script));
    const json& polls = doc["results"][1]["output"]["polls"];
    std::vector<std::string> lines;
    std::istringstream in(words.out);
    for (std::string line; std::getline(in, line);)
        if (line.find("  quality 0x") != std::string::npos)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), polls.size());
    std::set<std::string> different;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const json& poll = polls[i];
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "%.6f s  %s  quality 0x%04X (%4.1f dB)  errors %6llu  score %3d",
                      poll["time_100ns"].get<double>() / 1e7,
                      poll["locked"].get<bool>() ? "LOCK" : "----",
                      poll["quality_raw"].get<unsigned>(), poll["quality_snr_db"].get<double>(),
                      poll["errors_read"].get<unsigned long long>(), poll["score"].get<int>());
        EXPECT_EQ(lines[i], "  " + std::string(expected)) << "poll " << i;
        different.insert(lines[i].substr(lines[i].find("  ", 2)));
    }
    EXPECT_GE(different.size(), 5u) << "the readings hardly changed";
}

} // namespace
