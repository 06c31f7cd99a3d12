// Every kind of fault a plan can name, each described in one place: its
// name, its own members, how it is read from JSON and written back, the words
// that describe one in reports, what makes one impossible to arm, why one can
// never fire on a given machine, the help page's entry, and where it is armed.
// The plan's reader and writer (fault_plan_json.cpp), the descriptions
// (fault_plan.cpp), the load-time warnings (tvcard's fault_warnings), the help
// page and the arming above the card (app/machine/fault_arming.cpp) all go by
// this table, so a new kind is a new entry: a file of its own under
// card/faults/kinds/, put in the table's order by fault_kinds.cpp (and, when
// the card cannot reach what it fails, its arming in app/machine).
#pragma once

#include "card/faults/fault_plan.h"
#include "card/faults/fault_plan_reader.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace card {

// Where a kind's faults are armed.
enum class FaultArming {
    Unset,     // an entry without an arming, which the tests refuse
    Card,      // by the card: the capture driver, the I2C bus or the registry
               // hooks ask the armed plan at each event (fault_plan_apply.h)
    AboveCard, // in the host kernel or the class driver, which the card cannot
               // include: armed and read back by machine::apply_fault_plan
};

// What a machine offers, as far as a fault's reach goes: the load-time
// warnings ask it.
class FaultReach {
  public:
    virtual ~FaultReach() = default;
    // The client's requests reach the card: a driver whose device is on the
    // machine, or tvcard's own bus pokes (there whenever tvcard pokes).
    virtual bool has_client(ClientFunction client) const = 0;
    // A device on the card answers at this write address.
    virtual bool answers_at(std::uint8_t address) const = 0;
    virtual bool image_loaded(std::string_view image) const = 0;
    // An address byte in the words the machine's user reads ("0x61 (C2)").
    virtual std::string address_text(std::uint8_t address) const = 0;
};

struct FaultKind {
    // As plans write it ("i2c_nack").
    std::string_view name;
    // Its own members, in the order a refused member's message lists them
    // (after "kind" and the trigger's).
    std::vector<std::string_view> members;
    // The kernel counts these from the arming only: the trigger is "at" 1
    // with any "count", and one fault of the kind per plan.
    bool next_only = false;
    FaultArming arming = FaultArming::Unset;
    // The help page's words for it; kinds in a row with the same words share
    // one entry ("i2c_open, gpio_open").
    std::string_view help;
    // One fault of the kind with each of its members, as a plan writes it.
    std::string_view example;

    // Whether the site is of this kind.
    bool (*is)(const FaultSite& what) = nullptr;
    // Its own members read from `j`, the fault's object at `path`; the
    // members are known to be among `members` and the trigger's.
    FaultSite (*read)(const FaultMemberReader& in, const nlohmann::json& j,
                      const JsonPath& path) = nullptr;
    // Its own members written, every one that has a value.
    void (*write)(const FaultSite& what, nlohmann::ordered_json& out) = nullptr;
    // The words after the name in describe_fault (" address of 0xC2").
    std::string (*what)(const FaultSite& what) = nullptr;
    // Why a fault of the kind cannot be armed as built in code, if so.
    std::optional<std::string> (*problem)(const FaultSite& what) = nullptr;
    // Why a fault of the kind can never fire on a machine, if so.
    std::optional<std::string> (*never_fires)(const FaultSite& what,
                                              const FaultReach& reach) = nullptr;
};

// Every kind, in the order plans, messages and the help page list them.
std::span<const FaultKind> fault_kinds();

// The kind of a site; none only for a site built in code that no plan can
// name (a GPIO command of operation Unknown).
const FaultKind* fault_kind_of(const FaultSite& what);

// The kind named so, if any.
const FaultKind* fault_kind_named(std::string_view name);

} // namespace card
