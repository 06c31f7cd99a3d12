// Fault kinds gpio_open_pins, gpio_write and gpio_read: a gpioAccess command
// that fails and changes nothing.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

namespace card {

namespace {

template <GpioOperation Operation>
bool is_gpio_access(const FaultSite& what) {
    const auto* f = std::get_if<GpioAccessFault>(&what);
    return f && f->operation == Operation;
}

template <GpioOperation Operation>
FaultSite read_gpio_access(const FaultMemberReader& in, const json& j, const JsonPath& path) {
    GpioAccessFault f;
    f.operation = Operation;
    f.code = in.code(j, path);
    f.client = in.client(j, path);
    return f;
}

template <GpioOperation Operation>
FaultKind gpio_access_kind(std::string_view name, std::string_view example) {
    return FaultKind{
        .name = name,
        .members = {"code", "client"},
        .arming = FaultArming::Card,
        .help = "a GPIO command fails and changes nothing: \"code\", \"client\"",
        .example = example,
        .is = is_gpio_access<Operation>,
        .read = read_gpio_access<Operation>,
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<GpioAccessFault>(what);
                out["code"] = hex(f.code, 8);
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<GpioAccessFault>(what);
                return " " + hex(f.code, 2) + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            if (std::get<GpioAccessFault>(what).code == 0)
                return "a failure code must be non-zero (0 is success)";
            return std::nullopt;
        },
        .never_fires =
            [](const FaultSite& what, const FaultReach& reach) {
                return missing_client(std::get<GpioAccessFault>(what).client, reach);
            },
    };
}

} // namespace

std::vector<FaultKind> gpio_command_kinds() {
    return {
        gpio_access_kind<GpioOperation::OpenPins>(
            "gpio_open_pins", R"({"kind": "gpio_open_pins", "code": 7, "client": "crossbar"})"),
        gpio_access_kind<GpioOperation::Write>(
            "gpio_write",
            R"({"kind": "gpio_write", "code": "0x2", "client": "tvcard",
                          "probability": 1, "seed": 11, "count": 2})"),
        gpio_access_kind<GpioOperation::Read>(
            "gpio_read", R"({"kind": "gpio_read", "code": 1, "client": "tuner"})"),
    };
}

} // namespace card
