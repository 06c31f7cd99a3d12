// Fault kind thread_creation: PsCreateSystemThread fails.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

namespace card {

FaultKind thread_creation_kind() {
    return FaultKind{
        .name = "thread_creation",
        .members = {},
        .next_only = true,
        .arming = FaultArming::AboveCard,
        .help = "a system thread cannot be created; \"at\" must be 1",
        .example = R"({"kind": "thread_creation", "at": 1, "count": 2})",
        .is =
            [](const FaultSite& what) { return std::holds_alternative<ThreadCreationFault>(what); },
        .read = [](const FaultMemberReader&, const json&, const JsonPath&) -> FaultSite {
            return ThreadCreationFault{};
        },
        .write = [](const FaultSite&, ordered_json&) {},
        .what = [](const FaultSite&) { return std::string(); },
        .problem = nullptr,
        .never_fires = nullptr,
    };
}

} // namespace card
