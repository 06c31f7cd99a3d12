// Arming a fault plan on a card and in the host kernel, and reading back what
// fired.
//
//     card::FaultPlan plan;
//     plan.add(card::I2cNoAckFault{card::I2cByte::Address, 0xC2}, card::FaultTrigger::nth(3));
//     card::apply_fault_plan(card, plan);
//     ... run ...
//     for (const card::FiredFault& f : card::fired_faults(card)) ...
//
// Occurrences count from the arming. Card-side faults (opens, I2C acknowledges,
// GPIO commands, query answers) act on this card only. Registry faults act on
// the "DriverData" keys bound (hk::bind_driver_key) to the card's device
// objects when the plan is armed; they take those keys' query hooks. Allocation,
// thread-creation and filter-registration faults are the host kernel's and so
// act on everything running; arming replaces whatever of those was armed
// before, by a plan or directly. hk::reset() disarms the kernel side.
#pragma once

#include "card/card.h"
#include "card/faults/fault_plan.h"

#include <vector>

namespace card {

// Probability triggers of allocation faults are drawn ahead for this many
// matching allocations (the host kernel counts occurrences, not chances); later
// allocations do not fail.
inline constexpr std::uint64_t kAllocationDrawHorizon = 4096;

// Arms the plan, replacing the one armed before. Throws std::invalid_argument
// with fault_plan_problem's words when the plan cannot be armed.
void apply_fault_plan(Card& card, const FaultPlan& plan);

// Disarms the card's plan and the kernel-side faults.
void clear_fault_plan(Card& card);

// The faults that fired since the plan was armed, oldest first. Allocation
// refusals are taken from the host kernel's record and given to the first
// allocation fault of the plan that matches them; refused thread creations
// and filter registrations likewise from the kernel's and the class driver's
// records.
std::vector<FiredFault> fired_faults(Card& card);

// The matching allocations (from 1) that an allocation fault refuses: its
// occurrence range, or for a probability trigger the draws up to
// kAllocationDrawHorizon. Empty for an occurrence range without end (count 0).
std::vector<std::uint64_t> allocation_fault_occurrences(const FaultPlan& plan, std::size_t index);

} // namespace card
