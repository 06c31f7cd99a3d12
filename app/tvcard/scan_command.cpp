// tvcard scan: every channel of the plan in turn, tuned through the class
// driver, with what the card then shows: in ATSC mode the demodulator's lock,
// quality and acquisition time, in TV mode what the tuner module receives.
#include "app/tvcard/acquisition.h"
#include "app/tvcard/bus_writes.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/quantities.h"
#include "app/tvcard/records.h"
#include "app/tvcard/session.h"

#include "card/channel_plan.h"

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
    std::optional<double> snr_db; // TV: the station's at the module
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

std::string quality_cell(const ScanEntry& e) {
    char text[64];
    if (e.demod && e.locked) {
        std::snprintf(text, sizeof text, "%04X (%.1f dB) %d", e.demod->quality_raw,
                      quality_snr_db(e.demod->quality_raw), reception_score(*e.demod));
        return text;
    }
    if (e.snr_db && e.locked) {
        std::snprintf(text, sizeof text, "SNR %.1f dB", *e.snr_db);
        return text;
    }
    return "-";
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
    return j;
}

std::string entry_line(const ScanEntry& e) {
    std::string line = "  " + padded(std::to_string(e.channel), 4) +
                       padded(megahertz(e.frequency), 12) +
                       padded(e.modulation.empty() ? "-" : e.modulation, 11) +
                       padded(!e.tuned   ? "fail"
                              : e.locked ? "yes"
                                         : "no",
                              6) +
                       padded(quality_cell(e), 22) +
                       padded(e.acquisition ? seconds_text(*e.acquisition) : "-", 12) +
                       (e.station.empty() ? "-" : e.station);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

} // namespace

Output Session::scan(const ScanCommand& command) {
    ks::Tuner t = tuner();
    const bool atsc = command.mode == TunerModeChoice::Atsc;
    const ULONG mode_value = atsc ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
    auto caps = t.caps();
    if (!caps.ok())
        throw CommandError("the tuner driver refused KSPROPERTY_TUNER_CAPS: " +
                           ks::status_text(caps.status));
    if (!(caps.record.ModesSupported & mode_value))
        throw CommandError("this tuner cannot work in " + modes_text(mode_value) + " mode",
                           "Scan with --mode " + std::string(atsc ? "tv" : "atsc") + ".");
    auto set_mode = t.set_mode(mode_value);
    if (!set_mode.ok())
        throw CommandError("the tuner driver refused KSPROPERTY_TUNER_MODE " +
                           std::to_string(mode_value) + ": " + ks::status_text(set_mode.status));
    auto mode_caps = t.mode_caps(mode_value);
    const hk::VirtualTime settling =
        hk::VirtualTime(mode_caps.ok() ? mode_caps.record.SettlingTime : 0) * hk::kMillisecond;
    auto input = t.input();

    // One mark for the whole scan: each channel's look at the trace starts at its own tuning time.
    const std::uint64_t mark = trace_mark(machine_.card().trace());
    std::vector<ScanEntry> entries;
    for (unsigned channel = command.first; channel <= command.last; ++channel) {
        ScanEntry e;
        e.channel = channel;
        e.frequency = *card::channel_frequency(channel);
        KSPROPERTY_TUNER_FREQUENCY_S request{};
        request.Frequency = e.frequency;
        request.Channel = channel;
        e.tuned = t.set_frequency(request).ok();
        // The lock reports of the tracking thread the request stopped are the previous channel's.
        const hk::VirtualTime tuned_at = machine_.now();
        bool chip_locked = false;
        if (atsc && e.tuned)
            chip_locked = wait_for_lock(machine_, mark, tuned_at, settling).chip_locked;
        else
            machine_.run_for(settling);
        auto status = t.status();
        e.signal_strength = status.ok() ? status.record.SignalStrength : 0;
        card::Reception reception;
        if (const card::TunerModule* module = machine_.chips().tuner) {
            reception = module->reception();
            if (reception.station)
                e.station = reception.station->name;
        }
        if (atsc && machine_.chips().demod) {
            Acquisition a = acquisition_since(machine_, mark, tuned_at, chip_locked);
            e.demod = a.reading;
            e.locked = e.tuned && a.reading.locked;
            e.acquisition = a.duration();
            if (e.locked)
                e.modulation = a.reading.modulation;
        } else if (!atsc) {
            e.locked = e.tuned && reception.locked && reception.station && reception.path_matches;
            if (e.locked) {
                e.modulation = std::string(card::modulation_name(reception.station->modulation));
                e.snr_db = reception.snr_db;
            }
        }
        entries.push_back(std::move(e));
    }

    Output out;
    nlohmann::json channels = nlohmann::json::array();
    std::string found;
    std::size_t count = 0;
    std::string table;
    for (const ScanEntry& e : entries) {
        channels.push_back(entry_json(e));
        table += entry_line(e);
        if (e.locked) {
            found += (count++ ? ", " : "") + std::to_string(e.channel);
        }
    }
    const std::string where =
        input.ok() ? input_text(input.record.InputIndex) : std::string("current input");
    out.json = {{"command", "scan"},
                {"mode", atsc ? "atsc" : "tv"},
                {"first", command.first},
                {"last", command.last},
                {"input", input.ok() ? input.record.InputIndex : 0},
                {"time_100ns", machine_.now()},
                {"channels", channels},
                {"found", count}};
    out.text = "Scan of channels " + std::to_string(command.first) + " to " +
               std::to_string(command.last) + " in " + modes_text(mode_value) + " mode on the " +
               where + ":\n" +
               "  Ch  Frequency   Modulation Lock  Quality               Acquisition Station\n" +
               table +
               (count ? "Locked on " + std::to_string(count) + " channel(s): " + found + ".\n"
                      : std::string("No channel locked.\n"));
    return out;
}

} // namespace tvcard
