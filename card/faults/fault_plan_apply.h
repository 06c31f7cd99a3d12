// Arming a fault plan's card-side faults on a card, and reading back which
// of them fired. Opens, I2C acknowledges, GPIO commands and query answers act
// on this card only; registry faults act on the "DriverData" keys bound
// (hk::bind_driver_key) to the card's device objects when the plan is armed,
// and take those keys' query hooks. The plan's faults aimed at the host
// kernel and the class driver (allocations, thread creations, filter
// registrations) are armed above the card, with the whole plan, by
// machine::apply_fault_plan (app/machine/fault_arming.h); the card only keeps
// the plan, so the record of firings can name them.
#pragma once

#include "card/card.h"
#include "card/faults/fault_plan.h"

#include <vector>

namespace card {

// Probability triggers of allocation faults are drawn ahead for this many
// matching allocations (the host kernel counts occurrences, not chances); later
// allocations do not fail.
inline constexpr std::uint64_t kAllocationDrawHorizon = 4096;

// Arms the plan's card-side faults, replacing the plan armed before. Throws
// std::invalid_argument with fault_plan_problem's words when the plan cannot
// be armed.
void apply_fault_plan(Card& card, const FaultPlan& plan);

// Disarms the card's plan.
void clear_fault_plan(Card& card);

// The card-side faults that fired since the plan was armed, oldest first.
std::vector<FiredFault> fired_faults(Card& card);

// The matching allocations (from 1) that an allocation fault refuses: its
// occurrence range, or for a probability trigger the draws up to
// kAllocationDrawHorizon. Empty for an occurrence range without end (count 0).
std::vector<std::uint64_t> allocation_fault_occurrences(const FaultPlan& plan, std::size_t index);

} // namespace card
