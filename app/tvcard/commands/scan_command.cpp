// tvcard scan: every channel of the plan in turn, tuned through the class
// driver, with what the card then shows: in ATSC mode the demodulator's lock,
// quality and acquisition time, in TV mode what the tuner module receives.
// The progress and Ctrl-C go through the session's scan observer; the table
// comes in words, JSON or CSV, and as a bar chart with --svg.
#include "app/tvcard/commands/acquisition.h"
#include "app/tvcard/commands/bus_writes.h"
#include "app/tvcard/commands/cable_remark.h"
#include "app/tvcard/commands/channel_file.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/pictures/svg_scan_chart.h"
#include "app/tvcard/pictures/svg_writer.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/output/records.h"
#include "app/tvcard/commands/session.h"

#include "card/air/channel_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tvcard {

namespace {

struct ScanEntry {
    unsigned channel = 0;
    std::uint32_t frequency = 0;
    bool tuned = false;     // the driver took the frequency
    std::string station;    // what the tuner module receives there, "" for nothing
    std::string modulation; // the chip's (ATSC) or the station's (TV); "" when nothing locked
    bool locked = false;
    ULONG signal_strength = 0;
    std::optional<DemodReading> demod; // ATSC
    std::optional<hk::VirtualTime> acquisition;
    std::optional<double> snr_db;     // TV: the station's at the module
    std::optional<std::string> cable; // "64-QAM", "256-QAM": a cable station not held
};

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string megahertz(std::uint32_t hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MHz", hz / 1e6);
    return text;
}

// The quality reading in labelled cells: the chip's raw word, the signal to
// noise it stands for (or the station's at the module in TV mode) and the
// 0-100 score; "-" where there is none.
struct QualityCells {
    std::string word = "-";
    std::string snr = "-";
    std::string score = "-";
};

QualityCells quality_cells(const ScanEntry& e) {
    QualityCells cells;
    char text[32];
    if (e.demod && e.locked) {
        std::snprintf(text, sizeof text, "0x%04X", e.demod->quality_raw);
        cells.word = text;
        std::snprintf(text, sizeof text, "%.1f", quality_snr_db(e.demod->quality_raw));
        cells.snr = text;
        cells.score = std::to_string(reception_score(*e.demod));
    } else if (e.snr_db && e.locked) {
        std::snprintf(text, sizeof text, "%.1f", *e.snr_db);
        cells.snr = text;
    }
    return cells;
}

// In ATSC mode the tuned (visual carrier) frequency and, in brackets, the
// channel's centre, where a digital signal sits.
std::string frequency_cell(const ScanEntry& e, bool atsc) {
    if (!atsc)
        return megahertz(e.frequency);
    char text[48];
    std::snprintf(text, sizeof text, "%.2f (%.2f) MHz", e.frequency / 1e6,
                  (e.frequency + card::kChannelCentreOffset) / 1e6);
    return text;
}

// A station that locked by its name; one on the air there that did not lock
// says so.
std::string station_cell(const ScanEntry& e) {
    if (e.station.empty())
        return "-";
    return e.locked ? e.station : e.station + " (on the air, no lock)";
}

nlohmann::json entry_json(const ScanEntry& e) {
    nlohmann::json j = {
        {"channel", e.channel},
        {"frequency", e.frequency},
        {"tuned", e.tuned},
        {"station", e.station.empty() ? nlohmann::json() : nlohmann::json(e.station)},
        {"modulation", e.modulation.empty() ? nlohmann::json() : nlohmann::json(e.modulation)},
        {"locked", e.locked},
        {"signal_strength", e.signal_strength}};
    if (e.demod) {
        j["demodulator"] = reading_json(*e.demod);
        j["quality_raw"] = e.demod->quality_raw;
        j["score"] = reception_score(*e.demod);
    }
    j["acquisition_100ns"] = e.acquisition ? nlohmann::json(*e.acquisition) : nlohmann::json();
    if (e.snr_db)
        j["snr_db"] = *e.snr_db;
    if (e.cable)
        j["cable"] = {{"modulation", *e.cable}, {"held", false}};
    return j;
}

std::size_t frequency_width(bool atsc) {
    return atsc ? 23 : 12;
}

std::string table_heading(bool atsc) {
    return "  Ch  " + padded(atsc ? "Frequency (centre)" : "Frequency", frequency_width(atsc)) +
           "Modulation Lock  Quality SNR dB Score Acquisition Station\n";
}

std::string entry_line(const ScanEntry& e, bool atsc) {
    const QualityCells q = quality_cells(e);
    std::string line = "  " + padded(std::to_string(e.channel), 4) +
                       padded(frequency_cell(e, atsc), frequency_width(atsc)) +
                       padded(e.modulation.empty() ? "-" : e.modulation, 11) +
                       padded(!e.tuned   ? "fail"
                              : e.locked ? "yes"
                                         : "no",
                              6) +
                       padded(q.word, 8) + padded(q.snr, 7) + padded(q.score, 6) +
                       padded(e.acquisition ? seconds_text(*e.acquisition) : "-", 12) +
                       station_cell(e) + (e.cable ? " " + cable_row_word(*e.cable) : std::string());
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

// What the scan needs from the tuner before the first channel.
struct ScanSetup {
    bool atsc = false;
    ULONG mode_value = 0;
    hk::VirtualTime settling = 0;
    std::string where; // the input, in words
    ULONG input_index = 0;
};

ScanSetup prepare_scan(ks::Tuner& t, const ScanCommand& command) {
    ScanSetup setup;
    setup.atsc = command.mode == TunerModeChoice::Atsc;
    setup.mode_value = setup.atsc ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
    auto caps = t.caps();
    if (!caps.ok())
        throw CommandError("the tuner driver refused KSPROPERTY_TUNER_CAPS: " +
                           ks::status_text(caps.status));
    if (!(caps.record.ModesSupported & setup.mode_value))
        throw CommandError("this tuner cannot work in " + modes_text(setup.mode_value) + " mode",
                           "Scan with --mode " + std::string(setup.atsc ? "tv" : "atsc") + ".");
    auto set_mode = t.set_mode(setup.mode_value);
    if (!set_mode.ok())
        throw CommandError("the tuner driver refused KSPROPERTY_TUNER_MODE " +
                           std::to_string(setup.mode_value) + ": " +
                           ks::status_text(set_mode.status));
    if (command.input) {
        const ULONG index = *command.input == InputChoice::Inside ? 1 : 0;
        auto set_input = t.set_input(index);
        if (!set_input.ok())
            throw CommandError("the tuner driver refused KSPROPERTY_TUNER_INPUT " +
                               std::to_string(index) + ": " + ks::status_text(set_input.status));
    }
    auto mode_caps = t.mode_caps(setup.mode_value);
    setup.settling =
        hk::VirtualTime(mode_caps.ok() ? mode_caps.record.SettlingTime : 0) * hk::kMillisecond;
    auto input = t.input();
    setup.where = input.ok() ? input_text(input.record.InputIndex) : std::string("current input");
    setup.input_index = input.ok() ? input.record.InputIndex : 0;
    return setup;
}

// Tunes one channel and looks at what the card shows there. `mark` is the
// scan's one mark in the trace: each channel's look starts at its own tuning time.
ScanEntry scan_channel(machine::Machine& machine, ks::Tuner& t, const ScanSetup& setup,
                       std::uint64_t mark, unsigned channel) {
    ScanEntry e;
    e.channel = channel;
    e.frequency = *card::channel_frequency(channel);
    KSPROPERTY_TUNER_FREQUENCY_S request{};
    request.Frequency = e.frequency;
    request.Channel = channel;
    e.tuned = t.set_frequency(request).ok();
    // The lock reports of the tracking thread the request stopped are the previous channel's.
    const hk::VirtualTime tuned_at = machine.now();
    // The readings below look at the channel's bus accesses since it was tuned.
    const card::TraceKeep keep(machine.card().trace(), tuned_at);
    bool chip_locked = false;
    if (setup.atsc && e.tuned)
        chip_locked = wait_for_lock(machine, mark, tuned_at, setup.settling).chip_locked;
    else
        machine.run_for(setup.settling);
    auto status = t.status();
    e.signal_strength = status.ok() ? status.record.SignalStrength : 0;
    card::Reception reception;
    if (const card::TunerModule* module = machine.chips().tuner) {
        reception = module->reception();
        if (reception.station)
            e.station = reception.station->name;
    }
    if (setup.atsc && machine.chips().demod) {
        Acquisition a = acquisition_since(machine, mark, tuned_at, chip_locked);
        e.demod = a.reading;
        e.locked = e.tuned && a.reading.locked;
        e.acquisition = a.duration();
        if (e.locked)
            e.modulation = a.reading.modulation;
        else
            e.cable = cable_modulation(reception);
    } else if (!setup.atsc) {
        e.locked = e.tuned && reception.locked && reception.station && reception.path_matches;
        if (e.locked) {
            e.modulation = std::string(card::modulation_name(reception.station->modulation));
            e.snr_db = reception.snr_db;
        }
    }
    return e;
}

// Tells the observer the scan has ended however it ends, a failed request included.
class ObservedScan {
  public:
    ObservedScan(ScanObserver* observer, std::size_t total, bool progress_asked)
        : observer_(observer) {
        if (observer_)
            observer_->scan_started(total, progress_asked);
    }
    ~ObservedScan() { end(0); }
    void end(unsigned interrupted_after) {
        if (observer_)
            observer_->scan_ended(interrupted_after);
        observer_ = nullptr;
    }

  private:
    ScanObserver* observer_;
};

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

CsvTable scan_csv_table() {
    return CsvTable({"channel", "frequency_hz", "tuned", "locked", "modulation", "signal_strength",
                     "quality_raw", "snr_db", "score", "acquisition_s", "station"});
}

void add_csv_row(CsvTable& table, const ScanEntry& e) {
    std::string snr = e.demod    ? one_decimal(quality_snr_db(e.demod->quality_raw))
                      : e.snr_db ? one_decimal(*e.snr_db)
                                 : "";
    table.add_row({std::to_string(e.channel), std::to_string(e.frequency), csv_bool(e.tuned),
                   csv_bool(e.locked), e.modulation, std::to_string(e.signal_strength),
                   e.demod ? std::to_string(e.demod->quality_raw) : "", snr,
                   e.demod ? std::to_string(reception_score(*e.demod)) : "",
                   e.acquisition ? csv_seconds(*e.acquisition) : "", e.station});
}

// ATSC channels by their 0..100 score, TV channels by the SNR at the module.
ScanChart scan_chart(const std::vector<ScanEntry>& entries, bool atsc, const std::string& air) {
    ScanChart chart;
    chart.title = std::string("Channel scan, ") + (atsc ? "ATSC" : "TV") + " mode, " + air;
    chart.value_axis = atsc ? "score (0-100)" : "SNR (dB)";
    chart.value_max = atsc ? 100 : 60;
    for (const ScanEntry& e : entries) {
        ScanBar bar{e.channel, e.frequency, e.locked, 0, ""};
        if (e.demod && e.locked) {
            bar.value = reception_score(*e.demod);
            bar.label = "score " + std::to_string(reception_score(*e.demod));
        } else if (e.snr_db && e.locked) {
            bar.value = *e.snr_db;
            bar.label = "SNR " + one_decimal(*e.snr_db) + " dB";
            chart.value_max = std::max(chart.value_max, std::ceil(*e.snr_db / 10) * 10);
        }
        if (!e.station.empty())
            bar.label += (bar.label.empty() ? "" : ", ") + e.station;
        chart.bars.push_back(bar);
    }
    return chart;
}

// The locked channels with a station, as the air names and modulates it.
std::vector<ChannelFileEntry> channel_entries(const std::vector<ScanEntry>& entries,
                                              const card::Air& air, ULONG input_index) {
    std::vector<ChannelFileEntry> found;
    const card::Connector connector =
        input_index == 1 ? card::Connector::Inside : card::Connector::Outside;
    for (const ScanEntry& e : entries) {
        if (!e.locked || e.station.empty())
            continue;
        ChannelFileEntry entry{e.station, e.channel, e.frequency, card::Modulation::Analog,
                               connector};
        for (const card::Station& s : air.stations())
            if (s.name == e.station && card::station_channel(s) == e.channel)
                entry.modulation = s.modulation;
        found.push_back(entry);
    }
    return found;
}

} // namespace

// The header first, then a row a channel as each is done (the columns have
// fixed widths, so nothing waits for the last), then the summary.
Output Session::scan(const ScanCommand& command) {
    if (command.zap_format && !command.output_file)
        throw UsageError("--format says how -o FILE is written, and no -o is given",
                         "Write it as: scan -o FILE --format zap");
    ks::Tuner t = tuner();
    const ScanSetup setup = prepare_scan(t, command);
    const std::uint64_t mark = trace_mark(machine_.card().trace());
    const std::size_t total = command.last - command.first + 1;
    std::vector<ScanEntry> entries;
    std::size_t count = 0;
    unsigned interrupted_after = 0;
    Output out;
    out.text = "Scan of channels " + std::to_string(command.first) + " to " +
               std::to_string(command.last) + " in " + modes_text(setup.mode_value) +
               " mode on the " + setup.where + ":\n" + table_heading(setup.atsc);
    CsvTable csv = scan_csv_table();
    auto show_so_far = [&] {
        if (context_.live)
            context_.live->show(out.text, &csv.text());
    };
    show_so_far();
    ScanObserver* observer = context_.scan_observer;
    ObservedScan observed(observer, total, command.progress);
    for (unsigned channel = command.first; channel <= command.last; ++channel) {
        ScanStep step{entries.size() + 1, total, channel, *card::channel_frequency(channel), count};
        if (observer)
            observer->channel_started(step);
        entries.push_back(scan_channel(machine_, t, setup, mark, channel));
        if (entries.back().locked)
            ++count;
        out.text += entry_line(entries.back(), setup.atsc);
        add_csv_row(csv, entries.back());
        show_so_far();
        step.found = count;
        if (observer)
            observer->channel_done(step);
        if ((observer && observer->stop_requested()) || stop_requested()) {
            interrupted_after = channel;
            break;
        }
    }
    observed.end(interrupted_after);

    nlohmann::json channels = nlohmann::json::array();
    std::string found;
    std::size_t listed = 0;
    for (const ScanEntry& e : entries) {
        channels.push_back(entry_json(e));
        if (e.locked)
            found += (listed++ ? ", " : "") + std::to_string(e.channel);
    }
    out.json = {{"command", "scan"},
                {"mode", setup.atsc ? "atsc" : "tv"},
                {"first", command.first},
                {"last", command.last},
                {"input", setup.input_index},
                {"time_100ns", machine_.now()},
                {"channels", channels},
                {"found", count},
                {"interrupted", interrupted_after != 0}};
    if (interrupted_after != 0)
        out.json["interrupted_after"] = interrupted_after;
    out.text += count ? "Locked on " + std::to_string(count) + " channel(s): " + found + ".\n"
                      : std::string("No channel locked.\n");
    out.csv = csv.text();
    if (command.svg_file) {
        write_svg_file(*command.svg_file,
                       scan_chart_svg(scan_chart(entries, setup.atsc, context_.air)));
        out.json["svg"] = *command.svg_file;
        out.text += "Wrote the chart of the scan to " + *command.svg_file + ".\n";
    }
    if (command.output_file) {
        std::vector<ChannelFileEntry> found;
        if (const card::TunerModule* module = machine_.chips().tuner)
            found = channel_entries(entries, *module->air(), setup.input_index);
        write_channel_file(*command.output_file, found,
                           command.zap_format ? ChannelFileFormat::Zap : ChannelFileFormat::Dvbv5);
        out.json["channel_file"] = *command.output_file;
        out.text += "Wrote " + std::to_string(found.size()) + " station(s) to " +
                    *command.output_file + (command.zap_format ? " (zap lines)" : " (dvbv5)") +
                    ".\n";
    }
    return out;
}

} // namespace tvcard
