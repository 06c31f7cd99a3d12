// Fault kind filter_registration: StreamClassRegisterFilterWithNoKSPins fails.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

namespace card {

FaultKind filter_registration_kind() {
    return FaultKind{
        .name = "filter_registration",
        .members = {"status"},
        .next_only = true,
        .arming = FaultArming::AboveCard,
        .help = "the filter's registration fails with \"status\" (default 0xC0000001); \"at\" "
                "must be 1",
        .example = R"({"kind": "filter_registration", "status": "0xC000009A", "count": 0})",
        .is =
            [](const FaultSite& what) {
                return std::holds_alternative<FilterRegistrationFault>(what);
            },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            FilterRegistrationFault f;
            if (const json* status = in.member(j, "status")) {
                const JsonPath where = down(path, "status");
                f.status = static_cast<NTSTATUS>(in.word(*status, where));
                if (NT_SUCCESS(f.status))
                    in.fail(where,
                            shown(*status) + " is not a failure status (0xC0000001 and the like)");
            }
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                out["status"] =
                    hex(static_cast<ULONG>(std::get<FilterRegistrationFault>(what).status), 8);
            },
        .what =
            [](const FaultSite& what) {
                return " " +
                       hex(static_cast<ULONG>(std::get<FilterRegistrationFault>(what).status), 8);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            if (NT_SUCCESS(std::get<FilterRegistrationFault>(what).status))
                return "a registration fault needs a failure status";
            return std::nullopt;
        },
        .never_fires = nullptr,
    };
}

} // namespace card
