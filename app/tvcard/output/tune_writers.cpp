#include "app/tvcard/output/tune_writers.h"

#include "app/tvcard/commands/bus_poke.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/commands/reception.h"
#include "app/tvcard/output/property_requests.h"
#include "app/tvcard/output/records.h"

#include "card/air/channel_plan.h"

#include <nlohmann/json.hpp>

namespace tvcard {

namespace {

std::string channel_suffix(std::uint32_t hz) {
    auto channel = card::channel_at(hz);
    if (channel && card::channel_frequency(*channel) == hz)
        return ", channel " + std::to_string(*channel);
    return "";
}

// --unchecked: each request's answer, as the driver gave it, in the order sent.
std::string answers_text(const TuneResult& r) {
    std::string text;
    if (r.mode_set)
        text += answer_line("KSPROPERTY_TUNER_MODE", r.mode_set->value, r.mode_set->reply);
    if (r.input_set)
        text += answer_line("KSPROPERTY_TUNER_INPUT", r.input_set->value, r.input_set->reply);
    text += answer_line("KSPROPERTY_TUNER_FREQUENCY", r.frequency_set.value, r.frequency_set.reply);
    return text;
}

} // namespace

nlohmann::json tune_requests_json(const TuneResult& r) {
    nlohmann::json requests = nlohmann::json::array();
    if (r.mode_set)
        requests.push_back(request_json("KSPROPERTY_TUNER_MODE", "set", r.mode_set->reply));
    if (r.input_set)
        requests.push_back(request_json("KSPROPERTY_TUNER_INPUT", "set", r.input_set->reply));
    requests.push_back(request_json("KSPROPERTY_TUNER_FREQUENCY", "set", r.frequency_set.reply));
    return requests;
}

nlohmann::json tune_refusal_json(const TuneResult& r) {
    return {{"command", "tune"},
            {"frequency", r.frequency},
            {"requests", tune_requests_json(r)},
            {"tuner_address", r.tuner_address},
            {"pll_writes", writes_json(r.pll_writes)}};
}

nlohmann::json tune_json(const TuneResult& r) {
    if (!r.tuned()) {
        // Only under --unchecked is a refusal a result: the answers and what reached the card.
        return {{"command", "tune"},
                {"frequency", r.frequency},
                {"requests", tune_requests_json(r)},
                {"time_100ns", r.time},
                {"tuned", false},
                {"unchecked", true},
                {"bus", bus_activity_json(r.bus)}};
    }
    nlohmann::json j = {{"command", "tune"},
                        {"frequency", r.frequency},
                        {"requests", tune_requests_json(r)},
                        {"waited_100ns", r.waited},
                        {"time_100ns", r.time},
                        {"properties", tuner_state_json(r.status, r.mode, r.input)},
                        {"tuner_address", r.tuner_address},
                        {"pll_writes", writes_json(r.pll_writes)}};
    if (r.reception)
        j["reception"] = reception_json(*r.reception);
    if (r.channel)
        j["channel"] = *r.channel;
    if (r.station)
        j["station"] = *r.station;
    if (r.acquisition) {
        j["atsc"] = acquisition_json(*r.acquisition);
        j["atsc"]["signal_strength"] = r.status.record.SignalStrength;
    }
    if (r.unchecked)
        j["unchecked"] = true;
    return j;
}

std::string tune_text(const TuneResult& r) {
    const std::string answers = r.unchecked ? answers_text(r) : std::string();
    if (!r.tuned())
        return answers + bus_activity_text(r.bus);
    std::string text = answers;
    text += "Tuned " + frequency_text(r.frequency) + channel_suffix(r.frequency) + ", in " +
            modes_text(r.mode.record.Mode) + " mode on the " +
            input_text(r.input.record.InputIndex) + ".\n";
    text += "PLL writes to the tuner at " + address_byte_text(r.tuner_address) + ":\n" +
            (r.pll_writes.empty() ? std::string("  none\n") : writes_text(r.pll_writes));
    text += "KSPROPERTY_TUNER_STATUS " + seconds_text(r.waited) + " later\n" +
            record_text(r.status.record);
    if (r.reception)
        text += reception_text(*r.reception);
    if (r.acquisition)
        text += acquisition_text(*r.acquisition);
    return text;
}

} // namespace tvcard
