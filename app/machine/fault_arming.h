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
#include "card/faults/fault_plan_injector.h"

#include <string_view>
#include <vector>

namespace machine {

// How the faults of one kind armed above the card (card::FaultArming::AboveCard)
// are armed, read back and disarmed.
struct AboveCardArming {
    std::string_view kind; // the kind's name, as card::fault_kinds() gives it
    // Arms the plan's fault `index`, which is of this kind.
    void (*arm)(const card::FaultPlan& plan, std::size_t index);
    // What the kernel or the class driver refused for the plan's faults of
    // this kind since the arming.
    std::vector<card::FiredFault> (*fired)(const card::FaultInjector& faults);
    // Disarms every fault of the kind, however armed.
    void (*disarm)();
};

// The arming of a kind armed above the card; none for the card's own kinds.
const AboveCardArming* above_card_arming(std::string_view kind);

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
