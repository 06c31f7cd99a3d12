// A set request the tuner driver answered, as tune, mode and input report
// it: an entry of the JSON "requests" list, and under --unchecked the line
// that gives the driver's answer by name; and the tuner's state as status and
// tune report it.
#pragma once

#include "app/tvcard/output/records.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tvcard {

template <class S>
nlohmann::json request_json(const char* property, const char* verb,
                            const ks::PropertyReply<S>& reply) {
    nlohmann::json entry = reply_json(reply);
    entry["property"] = property;
    entry["verb"] = verb;
    return entry;
}

// "The tuner driver answered KSPROPERTY_TUNER_MODE 4 with STATUS_... (0x...).\n"
template <class S>
std::string answer_line(const char* property, ULONG value, const ks::PropertyReply<S>& reply) {
    return "The tuner driver answered " + std::string(property) + " " + std::to_string(value) +
           " with " + ks::status_text(reply.status) + ".\n";
}

// {"KSPROPERTY_TUNER_STATUS": ..., "KSPROPERTY_TUNER_MODE": ..., "KSPROPERTY_TUNER_INPUT": ...}
inline nlohmann::json tuner_state_json(const ks::PropertyReply<KSPROPERTY_TUNER_STATUS_S>& status,
                                       const ks::PropertyReply<KSPROPERTY_TUNER_MODE_S>& mode,
                                       const ks::PropertyReply<KSPROPERTY_TUNER_INPUT_S>& input) {
    return {{"KSPROPERTY_TUNER_STATUS", reply_json(status)},
            {"KSPROPERTY_TUNER_MODE", reply_json(mode)},
            {"KSPROPERTY_TUNER_INPUT", reply_json(input)}};
}

} // namespace tvcard
