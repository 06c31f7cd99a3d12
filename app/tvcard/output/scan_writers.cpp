#include "app/tvcard/output/scan_writers.h"

#include "app/tvcard/commands/cable_remark.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/output/records.h"

#include "card/air/channel_plan.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace tvcard {

namespace {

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

std::size_t frequency_width(bool atsc) {
    return atsc ? 23 : 12;
}

std::string table_heading(bool atsc) {
    return "  Ch  " + padded(atsc ? "Frequency (centre)" : "Frequency", frequency_width(atsc)) +
           "Modulation Lock  Quality SNR dB Score Acquisition Station\n";
}

// The columns have fixed widths, so a row can be printed before the next is known.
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

} // namespace

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

ScanTable::ScanTable(Forms forms)
    : forms_(forms),
      csv_({"channel", "frequency_hz", "tuned", "locked", "modulation", "signal_strength",
            "quality_raw", "snr_db", "score", "acquisition_s", "station"}) {}

void ScanTable::begin(const ScanResult& setup) {
    atsc_ = setup.atsc;
    if (!forms_.words)
        return;
    text_ = "Scan of channels " + std::to_string(setup.first) + " to " +
            std::to_string(setup.last) + " in " + modes_text(setup.mode_value) + " mode on the " +
            setup.where + ":\n" + table_heading(setup.atsc);
}

void ScanTable::add(const ScanEntry& row) {
    if (forms_.words)
        text_ += entry_line(row, atsc_);
    if (forms_.csv)
        add_csv_row(csv_, row);
}

std::string scan_summary_text(const ScanResult& r) {
    std::string found;
    std::size_t listed = 0;
    for (const ScanEntry& e : r.entries)
        if (e.locked)
            found += (listed++ ? ", " : "") + std::to_string(e.channel);
    std::string text =
        r.found ? "Locked on " + std::to_string(r.found) + " channel(s): " + found + ".\n"
                : std::string("No channel locked.\n");
    if (r.svg_file)
        text += "Wrote the chart of the scan to " + *r.svg_file + ".\n";
    if (r.channel_file)
        text += "Wrote " + std::to_string(r.channel_file->stations) + " station(s) to " +
                r.channel_file->path + (r.channel_file->zap ? " (zap lines)" : " (dvbv5)") + ".\n";
    return text;
}

// Member by member: a braced list of pairs builds each pair as an array first,
// several times the work for the scan's sixty-eight records.
nlohmann::json scan_entry_json(const ScanEntry& e) {
    nlohmann::json j = nlohmann::json::object();
    j["channel"] = e.channel;
    j["frequency"] = e.frequency;
    j["tuned"] = e.tuned;
    j["station"] = e.station.empty() ? nlohmann::json() : nlohmann::json(e.station);
    j["modulation"] = e.modulation.empty() ? nlohmann::json() : nlohmann::json(e.modulation);
    j["locked"] = e.locked;
    j["signal_strength"] = e.signal_strength;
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

nlohmann::json scan_json(const ScanResult& r, bool with_channels) {
    nlohmann::json channels = nlohmann::json::array();
    for (const ScanEntry& e : r.entries)
        if (with_channels)
            channels.push_back(scan_entry_json(e));
    nlohmann::json j = {{"command", "scan"},
                        {"mode", r.atsc ? "atsc" : "tv"},
                        {"first", r.first},
                        {"last", r.last},
                        {"input", r.input_index},
                        {"time_100ns", r.time},
                        {"channels", channels},
                        {"found", r.found},
                        {"interrupted", r.interrupted_after != 0}};
    if (r.interrupted_after != 0)
        j["interrupted_after"] = r.interrupted_after;
    if (r.svg_file)
        j["svg"] = *r.svg_file;
    if (r.channel_file)
        j["channel_file"] = r.channel_file->path;
    return j;
}

} // namespace tvcard
