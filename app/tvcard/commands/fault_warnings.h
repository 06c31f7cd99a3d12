// The faults of a plan that can never fire on this machine: a value name no
// driver reads, a device address nothing answers at, a client or an image
// that is not there, a request a client never makes. Said at load, so a plan
// that tests nothing does not pass for one that found nothing.
#pragma once

#include "app/machine/machine.h"
#include "card/faults/fault_plan.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace tvcard {

struct FaultWarning {
    std::size_t fault = 0; // index in the plan
    std::string text;      // "fault [2] registry Bogus missing at 1 can never fire: ..."
};

std::vector<FaultWarning> fault_plan_warnings(const card::FaultPlan& plan,
                                              const machine::Machine& machine);

nlohmann::json warnings_json(const std::vector<FaultWarning>& warnings);
// A "tvcard: warning: ..." line each.
std::string warnings_text(const std::vector<FaultWarning>& warnings);

} // namespace tvcard
