// A set request the tuner driver answered, as tune, mode and input report
// it: an entry of the JSON "requests" list, and under --unchecked the line
// that gives the driver's answer by name.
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

} // namespace tvcard
