// The work of tune and scan apart from their writers: a scan hands each row
// on as soon as its channel is done, in step with the progress observer, and
// stops where asked; the writers turn records made by hand into the words,
// CSV and JSON tvcard prints.
#include "app/ksclient/tuner.h"
#include "app/tvcard/commands/scan_result.h"
#include "app/tvcard/commands/tune_result.h"
#include "app/tvcard/commands/poll_json_text.h"
#include "app/tvcard/output/scan_writers.h"
#include "app/tvcard/output/tune_writers.h"
#include "tests/app/machine_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Writes down every call, in order, as "started 3", "row 3", "done 3" ...
class EventLog : public tvcard::ScanObserver {
  public:
    explicit EventLog(std::vector<std::string>& log) : log_(log) {}
    void scan_started(std::size_t total, bool) override {
        log_.push_back("scan of " + std::to_string(total));
    }
    void channel_started(const tvcard::ScanStep& step) override {
        log_.push_back("started " + std::to_string(step.channel));
    }
    void channel_done(const tvcard::ScanStep& step) override {
        log_.push_back("done " + std::to_string(step.channel));
    }
    bool stop_requested() override { return false; }
    void scan_ended(unsigned interrupted_after) override {
        log_.push_back("ended " + std::to_string(interrupted_after));
    }

  private:
    std::vector<std::string>& log_;
};

class ScanWorkTest : public MachineTest {
  protected:
    tvcard::ScanResult scan(unsigned first, unsigned last, unsigned stop_after = 0) {
        auto tuner = ks::Tuner::find_first();
        EXPECT_TRUE(tuner.has_value());
        tvcard::ScanCommand command;
        command.mode = tvcard::TunerModeChoice::Tv;
        command.first = first;
        command.last = last;
        EventLog observer(log_);
        tvcard::ScanListeners listeners;
        listeners.observer = &observer;
        listeners.begun = [&](const tvcard::ScanResult& setup) {
            log_.push_back("begun, " + std::to_string(setup.entries.size()) + " rows");
        };
        listeners.row_done = [&](const tvcard::ScanResult& so_far, const tvcard::ScanEntry& row) {
            // The row handed on is the last of the result so far.
            EXPECT_EQ(&so_far.entries.back(), &row);
            log_.push_back("row " + std::to_string(row.channel));
        };
        listeners.stop_requested = [&] {
            return stop_after != 0 && log_.back() == "done " + std::to_string(stop_after);
        };
        return tvcard::scan_channels(*machine_, *tuner, command, listeners);
    }

    std::vector<std::string> log_;
};

TEST_F(ScanWorkTest, EachRowIsHandedOnAsItsChannelIsDone) {
    boot();
    tvcard::ScanResult result = scan(2, 4);
    EXPECT_THAT(log_, ElementsAre("begun, 0 rows", "scan of 3", "started 2", "row 2", "done 2",
                                  "started 3", "row 3", "done 3", "started 4", "row 4", "done 4",
                                  "ended 0"));
    ASSERT_EQ(result.entries.size(), 3u);
    EXPECT_EQ(result.interrupted_after, 0u);
    EXPECT_FALSE(result.atsc);
    EXPECT_EQ(result.where, "outside connector");
}

TEST_F(ScanWorkTest, AStopAskedAfterAChannelEndsTheScanThereWithWhatItHas) {
    boot();
    tvcard::ScanResult result = scan(2, 6, 3);
    EXPECT_THAT(log_, ElementsAre("begun, 0 rows", "scan of 5", "started 2", "row 2", "done 2",
                                  "started 3", "row 3", "done 3", "ended 3"));
    EXPECT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.interrupted_after, 3u);
    nlohmann::json json = tvcard::scan_json(result);
    EXPECT_EQ(json["interrupted"], true);
    EXPECT_EQ(json["interrupted_after"], 3);
    EXPECT_EQ(json["channels"].size(), 2u);
}

// A row; it locked when it has a modulation.
tvcard::ScanEntry entry(unsigned channel, std::uint32_t hz, bool tuned, const std::string& station,
                        const std::string& modulation) {
    tvcard::ScanEntry e;
    e.channel = channel;
    e.frequency = hz;
    e.tuned = tuned;
    e.station = station;
    e.modulation = modulation;
    e.locked = !modulation.empty();
    return e;
}

tvcard::ScanResult tv_setup() {
    tvcard::ScanResult setup;
    setup.first = 5;
    setup.last = 6;
    setup.mode_value = KSPROPERTY_TUNER_MODE_TV;
    setup.where = "outside connector";
    return setup;
}

TEST(ScanWriters, TheTableGrowsARowAtATimeInWordsAndCsv) {
    tvcard::ScanTable table;
    table.begin(tv_setup());
    EXPECT_EQ(table.text(), "Scan of channels 5 to 6 in TV mode on the outside connector:\n"
                            "  Ch  Frequency   Modulation Lock  Quality SNR dB Score "
                            "Acquisition Station\n");
    EXPECT_EQ(table.csv(), "channel,frequency_hz,tuned,locked,modulation,signal_strength,"
                           "quality_raw,snr_db,score,acquisition_s,station\r\n");

    tvcard::ScanEntry refused = entry(5, 77250000, false, "", "");
    table.add(refused);
    tvcard::ScanEntry locked = entry(6, 83250000, true, "WAAA", "NTSC");
    locked.signal_strength = 1;
    locked.snr_db = 43.04;
    table.add(locked);
    EXPECT_THAT(table.text(), HasSubstr("\n  5   77.25 MHz   -          fail  -       -      -     "
                                        "-           -\n"
                                        "  6   83.25 MHz   NTSC       yes   -       43.0   -     "
                                        "-           WAAA\n"));
    EXPECT_THAT(table.csv(), HasSubstr("\r\n5,77250000,false,false,,0,,,,,\r\n"
                                       "6,83250000,true,true,NTSC,1,,43.0,,,WAAA\r\n"));
}

TEST(ScanWriters, ATableForOneFormGrowsOnlyThatOne) {
    const std::string csv_heading = "channel,frequency_hz,tuned,locked,modulation,"
                                    "signal_strength,quality_raw,snr_db,score,acquisition_s,"
                                    "station\r\n";
    struct Case {
        tvcard::ScanTable::Forms forms;
        bool words_grow;
        bool csv_grows;
    };
    const Case cases[] = {
        {{true, false}, true, false}, {{false, true}, false, true}, {{false, false}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.forms.words) + std::to_string(c.forms.csv));
        tvcard::ScanTable table(c.forms);
        table.begin(tv_setup());
        table.add(entry(6, 83250000, true, "WAAA", "NTSC"));
        EXPECT_EQ(table.text().find("  6   83.25 MHz   NTSC") != std::string::npos, c.words_grow);
        EXPECT_EQ(table.text().empty(), !c.words_grow);
        EXPECT_EQ(table.csv() == csv_heading, !c.csv_grows);
        EXPECT_EQ(table.csv().find("\r\n6,83250000,true,true,NTSC") != std::string::npos,
                  c.csv_grows);
    }
}

// A watch's polls in turn: the same reading again later, then each of its
// parts changed on its own, then back; every text as the poll's own dump.
TEST(PollJsonText, EveryPollReadsAsItsOwnDump) {
    tvcard::DemodReading steady;
    steady.time = 23'044'450;
    steady.state = "running, locked";
    steady.locked = true;
    steady.modulation = "8VSB";
    steady.program = "8VSB equalizer restart";
    steady.quality_raw = 0x0010;
    steady.equalizer_word = 0x24DB;
    steady.shifted_taps = true;
    struct Poll {
        const char* what;
        tvcard::DemodReading reading;
        std::uint64_t errors_read;
    };
    std::vector<Poll> polls = {{"first", steady, 0}};
    const auto later = [&](const char* what, auto change, std::uint64_t errors = 0) {
        tvcard::DemodReading r = polls.back().reading;
        r.time += 2'500'000;
        change(r);
        polls.push_back({what, r, errors});
    };
    const auto same = [](tvcard::DemodReading&) {};
    later("the same later", same);
    later("at a time of more digits", [](tvcard::DemodReading& r) { r.time += 36'000'000'000; });
    later("errors read", same, 7);
    later("errors again", same, 7);
    later("quality", [](tvcard::DemodReading& r) { r.quality_raw = 0x2765; });
    later("lock lost", [](tvcard::DemodReading& r) {
        r.locked = false;
        r.state = "running, no lock";
    });
    later("modulation and program", [](tvcard::DemodReading& r) {
        r.modulation = "64QAM";
        r.program = "QAM restart";
    });
    later("equalizer word", [](tvcard::DemodReading& r) { r.equalizer_word = 0x0101; });
    later("filter and taps", [](tvcard::DemodReading& r) {
        r.cochannel_filter = true;
        r.shifted_taps = false;
    });
    later("errors pending", [](tvcard::DemodReading& r) { r.errors_pending = 681; });
    later("not UTF-8 in a name", [](tvcard::DemodReading& r) { r.state = "odd \xC3\x28"; });
    later("back to the first", [&](tvcard::DemodReading& r) { r = steady; });
    later("at time 0", [](tvcard::DemodReading& r) { r.time = 0; });
    tvcard::PollJsonText texts;
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.what);
        EXPECT_EQ(texts.text(poll.reading, poll.errors_read),
                  tvcard::poll_json(poll.reading, poll.errors_read)
                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

TEST(ScanWriters, TheSummaryNamesTheLockedChannelsAndTheFilesWritten) {
    tvcard::ScanResult result = tv_setup();
    EXPECT_EQ(tvcard::scan_summary_text(result), "No channel locked.\n");

    result.entries = {entry(5, 77250000, true, "WAAA", "NTSC"), entry(6, 83250000, true, "", "")};
    result.found = 1;
    result.svg_file = "scan.svg";
    result.channel_file = tvcard::ScanChannelFile{"channels.conf", 1, true};
    EXPECT_EQ(tvcard::scan_summary_text(result),
              "Locked on 1 channel(s): 5.\n"
              "Wrote the chart of the scan to scan.svg.\n"
              "Wrote 1 station(s) to channels.conf (zap lines).\n");
    nlohmann::json json = tvcard::scan_json(result);
    EXPECT_EQ(json["svg"], "scan.svg");
    EXPECT_EQ(json["channel_file"], "channels.conf");
    EXPECT_EQ(json["found"], 1);
    EXPECT_EQ(json["interrupted"], false);
    EXPECT_FALSE(json.contains("interrupted_after"));
    EXPECT_EQ(json["channels"][1]["station"], nullptr);
}

TEST(TuneWriters, AnUncheckedRefusalIsTheAnswersAndWhatReachedTheCard) {
    tvcard::TuneResult result;
    result.unchecked = true;
    result.frequency = 5000000;
    result.mode_set = tvcard::SetRequest<KSPROPERTY_TUNER_MODE_S>{4, {STATUS_INVALID_PARAMETER}};
    result.frequency_set = {5000000, {STATUS_INVALID_PARAMETER}};
    result.time = 7;
    EXPECT_EQ(tvcard::tune_text(result),
              "The tuner driver answered KSPROPERTY_TUNER_MODE 4 with STATUS_INVALID_PARAMETER "
              "(0xC000000D).\n"
              "The tuner driver answered KSPROPERTY_TUNER_FREQUENCY 5000000 with "
              "STATUS_INVALID_PARAMETER (0xC000000D).\n"
              "On the bus: nothing.\n");
    nlohmann::json json = tvcard::tune_json(result);
    EXPECT_EQ(json["tuned"], false);
    EXPECT_EQ(json["unchecked"], true);
    EXPECT_EQ(json["time_100ns"], 7);
    ASSERT_EQ(json["requests"].size(), 2u);
    EXPECT_EQ(json["requests"][0]["property"], "KSPROPERTY_TUNER_MODE");
    EXPECT_EQ(json["requests"][1]["status"], "STATUS_INVALID_PARAMETER");
    EXPECT_TRUE(json["bus"].empty());
    EXPECT_FALSE(json.contains("properties"));
}

TEST_F(MachineTest, ATuneRecordHoldsTheRequestAndWhatTheCardShowsAfterIt) {
    boot();
    auto tuner = ks::Tuner::find_first();
    ASSERT_TRUE(tuner.has_value());
    tvcard::TuneCommand command;
    command.frequency = 61250000;
    command.channel = 3;
    tvcard::TuneResult result = tvcard::tune_card(*machine_, *tuner, command, 0xC2);
    EXPECT_TRUE(result.tuned());
    EXPECT_FALSE(result.mode_set);
    EXPECT_FALSE(result.input_set);
    EXPECT_EQ(result.frequency_set.value, 61250000u);
    EXPECT_EQ(result.status.record.CurrentFrequency, 61250000u);
    ASSERT_FALSE(result.pll_writes.empty());
    EXPECT_EQ(result.pll_writes.back().address, 0xC2);
    ASSERT_TRUE(result.reception);
    EXPECT_FALSE(result.acquisition) << "no acquisition in TV mode";
    EXPECT_THAT(tvcard::tune_text(result),
                HasSubstr("Tuned 61250000 Hz (61.25 MHz), channel 3, in TV mode on the "
                          "outside connector.\nPLL writes to the tuner at 0x61 (C2):\n"));
}

} // namespace
