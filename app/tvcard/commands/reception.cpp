#include "app/tvcard/commands/reception.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace tvcard {

namespace {

std::string decibels(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

nlohmann::json reception_json(const card::Reception& r) {
    nlohmann::json j = {{"programmed", r.programmed},
                        {"locked", r.locked},
                        {"connector", card::connector_name(r.connector)},
                        {"path", card::signal_path_name(r.path)},
                        {"lo_frequency", r.lo_frequency},
                        {"tuned_frequency", r.tuned_frequency},
                        {"station", nullptr}};
    if (r.station) {
        j["station"] = {{"name", r.station->name},
                        {"frequency", r.station->frequency},
                        {"modulation", card::modulation_name(r.station->modulation)}};
        j["offset_hz"] = r.offset_hz;
        j["level_dbmv"] = r.level_dbmv;
        j["snr_db"] = r.snr_db;
        j["path_matches"] = r.path_matches;
    }
    return j;
}

std::string reception_text(const card::Reception& r) {
    const std::string connector = std::string(card::connector_name(r.connector));
    if (!r.programmed)
        return "On the air: the tuner module has not been programmed.\n";
    if (!r.locked)
        return "On the air: the tuner module's PLL has not locked.\n";
    if (!r.station)
        return "On the air: no station at this frequency on the " + connector + " connector.\n";
    std::string text = "On the air: " + r.station->name + " (" +
                       std::string(card::modulation_name(r.station->modulation)) + ") on the " +
                       connector + " connector, " + decibels(r.level_dbmv) + " dBmV, SNR " +
                       decibels(r.snr_db) + " dB, offset " + std::to_string(r.offset_hz) + " Hz";
    if (!r.path_matches)
        text += "; the module's " + std::string(card::signal_path_name(r.path)) +
                " path does not suit it";
    return text + ".\n";
}

} // namespace tvcard
