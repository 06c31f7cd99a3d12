// The tuner property records as programs read them (JSON, with the platform's
// field names) and as people read them (one field a line, with units and the
// meaning of codes).
#pragma once

#include "app/ksclient/filter.h"
#include "app/ksclient/status_text.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tvcard {

// {"Set": "{...}", "Id": 0, "Flags": 0}
nlohmann::json medium_json(const KSPIN_MEDIUM& medium);
// "{...}, Id 0, Flags 0"
std::string medium_text(const KSPIN_MEDIUM& medium);

nlohmann::json record_json(const KSPROPERTY_TUNER_CAPS_S& record);
// Mode is the mode the answer describes: the driver writes it into the
// request's property record.
nlohmann::json record_json(const KSPROPERTY_TUNER_MODE_CAPS_S& record, ULONG answered_mode);
nlohmann::json record_json(const KSPROPERTY_TUNER_MODE_S& record);
nlohmann::json record_json(const KSPROPERTY_TUNER_STANDARD_S& record);
nlohmann::json record_json(const KSPROPERTY_TUNER_FREQUENCY_S& record);
nlohmann::json record_json(const KSPROPERTY_TUNER_INPUT_S& record);
nlohmann::json record_json(const KSPROPERTY_TUNER_STATUS_S& record);

std::string record_text(const KSPROPERTY_TUNER_CAPS_S& record);
std::string record_text(const KSPROPERTY_TUNER_MODE_CAPS_S& record, ULONG answered_mode);
std::string record_text(const KSPROPERTY_TUNER_STATUS_S& record);

// "  Name               value\n": one field of a record, aligned with the others.
std::string field_line(const std::string& name, const std::string& value);

// "TV", "ATSC", "TV, ATSC"; "mode 0x20" for bits without a name.
std::string modes_text(ULONG modes);
// "outside connector" (0), "inside connector" (1), "input N".
std::string input_text(ULONG index);

// {"status": "STATUS_SUCCESS", "bytes": 36, "record": {...}}
template <class S>
nlohmann::json reply_json(const ks::PropertyReply<S>& reply) {
    return {{"status", ks::status_name(reply.status)},
            {"bytes", reply.bytes},
            {"record", record_json(reply.record)}};
}
inline nlohmann::json reply_json(const ks::PropertyReply<KSPROPERTY_TUNER_MODE_CAPS_S>& reply) {
    return {{"status", ks::status_name(reply.status)},
            {"bytes", reply.bytes},
            {"record", record_json(reply.record, reply.property.Mode)}};
}

} // namespace tvcard
