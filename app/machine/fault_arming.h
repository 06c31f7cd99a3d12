// Arming a fault plan on a machine and reading back what fired.
//
//     card::FaultPlan plan;
//     plan.add(card::I2cNoAckFault{card::I2cByte::Address, 0xC2}, card::FaultTrigger::nth(3));
//     machine::apply_fault_plan(card, plan);
//     ... run ...
//     for (const card::FiredFault& f : machine::fired_faults(card)) ...
//
// The card arms its own faults (card/faults/fault_plan_apply.h): opens, I2C
// acknowledges, GPIO commands, query answers and registry values, which act on
// that card only. Allocation, thread-creation and filter-registration faults
// are the host kernel's and the class driver's, armed here, and so act on
// everything running; arming replaces whatever of those was armed before, by
// a plan or directly. hk::reset() disarms them.
#pragma once

#include "card/card.h"
#include "card/faults/fault_plan.h"

#include <vector>

namespace machine {

// Arms the plan, replacing the one armed before. Throws std::invalid_argument
// with fault_plan_problem's words when the plan cannot be armed.
void apply_fault_plan(card::Card& card, const card::FaultPlan& plan);

// Disarms the card's plan and the kernel-side faults.
void clear_fault_plan(card::Card& card);

// The faults that fired since the plan was armed, oldest first: the card's
// own, the allocation refusals from the host kernel's record (each given to
// the first allocation fault of the plan that matches it), and the thread
// creations and filter registrations the kernel and the class driver refused.
std::vector<card::FiredFault> fired_faults(card::Card& card);

} // namespace machine
