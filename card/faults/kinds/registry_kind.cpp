// Fault kind registry: a DriverData value answered otherwise than stored.
#include "card/faults/kinds/kind_parts.h"

#include "platform/kernel/registry/registry_tree.h"

#include <nlohmann/json.hpp>

namespace card {

namespace {

const Choice<RegistryFailure> kRegistryChoices[] = {{"missing", RegistryFailure::Missing},
                                                    {"wrong_type", RegistryFailure::WrongType},
                                                    {"too_long", RegistryFailure::TooLong}};

struct ReadValue {
    const char* name;
    ClientFunction reader;
};

// The DriverData values the drivers read, and which driver reads each.
constexpr ReadValue kReadValues[] = {
    {"TunerType", ClientFunction::Tuner},          {"TunerBrand", ClientFunction::Tuner},
    {"TunerI2CAddress", ClientFunction::Tuner},    {"TunerInput", ClientFunction::Tuner},
    {"TunerMode", ClientFunction::Tuner},          {"TrackingTimeMilliSec", ClientFunction::Tuner},
    {"LastVideoSource", ClientFunction::Crossbar}, {"AudioType", ClientFunction::Crossbar},
};

std::string names_read_by(std::optional<ClientFunction> client) {
    std::string names;
    for (const ReadValue& v : kReadValues)
        if (!client || v.reader == *client)
            names += std::string(names.empty() ? "" : ", ") + v.name;
    return names;
}

} // namespace

FaultKind registry_kind() {
    return FaultKind{
        .name = "registry",
        .members = {"value", "effect", "length", "client"},
        .arming = FaultArming::Card,
        .help = "a DriverData value as the driver reads it: \"effect\" missing, wrong_type or "
                "too_long (required); \"value\" (its name; every value when absent); \"length\" "
                "(too_long only, default 64); \"client\"",
        .example = R"({"kind": "registry", "value": "TunerType", "effect": "too_long",
                       "length": 300, "client": "tuner"})",
        .is = [](const FaultSite& what) { return std::holds_alternative<RegistryFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            RegistryFault f;
            f.failure =
                in.required_choice(j, path, "effect", kRegistryChoices, "a registry failure");
            if (const json* value = in.member(j, "value")) {
                const JsonPath where = down(path, "value");
                const std::string& name = in.text(*value, where, "a value name");
                if (name.empty() || name.size() > hk::kMaxValueNameChars)
                    in.fail(where, "a value name has 1 to " +
                                       std::to_string(hk::kMaxValueNameChars) + " characters");
                f.value = name;
            }
            if (const json* length = in.member(j, "length")) {
                const JsonPath where = down(path, "length");
                if (f.failure != RegistryFailure::TooLong)
                    in.fail(where, "a length goes with the too_long effect");
                f.length = in.whole(*length, where, 1, kMaxTooLongBytes);
            }
            f.client = in.client(j, path);
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<RegistryFault>(what);
                out["effect"] = std::string(name_of(kRegistryChoices, f.failure));
                if (f.value)
                    out["value"] = *f.value;
                if (f.failure == RegistryFailure::TooLong)
                    out["length"] = f.length;
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<RegistryFault>(what);
                std::string text = " " + (f.value ? *f.value : std::string("every value")) + " " +
                                   std::string(name_of(kRegistryChoices, f.failure));
                if (f.failure == RegistryFailure::TooLong)
                    text += " " + std::to_string(f.length) + " bytes";
                return text + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            const auto& f = std::get<RegistryFault>(what);
            if (f.failure == RegistryFailure::TooLong &&
                (f.length == 0 || f.length > kMaxTooLongBytes))
                return "a value too long has 1 to " + std::to_string(kMaxTooLongBytes) + " bytes";
            return std::nullopt;
        },
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<RegistryFault>(what);
            if (auto missing = missing_client(f.client, reach))
                return missing;
            if (f.client == ClientFunction::Tvcard)
                return "tvcard reads no DriverData value (the drivers read " +
                       names_read_by(std::nullopt) + ")";
            if (!f.value)
                return std::nullopt;
            for (const ReadValue& v : kReadValues)
                if (same_name(*f.value, v.name)) {
                    if (f.client && *f.client != v.reader)
                        return "the " + function_of(*f.client) + " driver does not read \"" +
                               *f.value + "\" (it reads " + names_read_by(f.client) + ")";
                    return std::nullopt;
                }
            return "no driver reads a DriverData value \"" + *f.value + "\" (they read " +
                   names_read_by(std::nullopt) + ")";
        },
    };
}

} // namespace card
