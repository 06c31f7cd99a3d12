#include "card/faults/fault_kinds.h"

#include "card/faults/kinds/kind_parts.h"

namespace card {

namespace {

// Each kind's entry is in a file of its own under card/faults/kinds/.
std::vector<FaultKind> every_kind() {
    std::vector<FaultKind> kinds = bus_claim_kinds();
    kinds.push_back(i2c_nack_kind());
    for (FaultKind& kind : gpio_command_kinds())
        kinds.push_back(std::move(kind));
    kinds.push_back(query_kind());
    kinds.push_back(allocation_kind());
    kinds.push_back(thread_creation_kind());
    kinds.push_back(registry_kind());
    kinds.push_back(filter_registration_kind());
    return kinds;
}

} // namespace

std::span<const FaultKind> fault_kinds() {
    static const std::vector<FaultKind> kinds = every_kind();
    return kinds;
}

const FaultKind* fault_kind_of(const FaultSite& what) {
    for (const FaultKind& kind : fault_kinds())
        if (kind.is(what))
            return &kind;
    return nullptr;
}

const FaultKind* fault_kind_named(std::string_view name) {
    for (const FaultKind& kind : fault_kinds())
        if (kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace card
