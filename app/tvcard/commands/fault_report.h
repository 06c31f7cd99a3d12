// The faults of an armed plan that fired, for people and for programs; the
// same words after a --faults run and for the shell's "faults".
#pragma once

#include "card/faults/fault_plan.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace tvcard {

// Reads and checks a fault plan file. Throws UsageError saying where it is
// wrong, by line and column, so a bad file costs nothing but the message.
card::FaultPlan read_fault_plan(const std::string& path);

nlohmann::json fired_json(const std::vector<card::FiredFault>& fired);
// "no fault of the plan fired\n", or a count line and one indented line each,
// the first kFiredLinesShown of them; the summary counts the rest.
std::string fired_text(const std::vector<card::FiredFault>& fired);
inline constexpr std::size_t kFiredLinesShown = 20;

// What each fault did over the run: how often it fired, from when to when,
// and where (each distinct detail with its count). With the plan, the faults
// that never fired are listed too.
nlohmann::json fired_summary_json(const std::vector<card::FiredFault>& fired,
                                  const card::FaultPlan* plan);
std::string fired_summary_text(const std::vector<card::FiredFault>& fired,
                               const card::FaultPlan* plan);

} // namespace tvcard
