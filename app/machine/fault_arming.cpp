// Fault plans armed on a machine: the card's own faults by the card, and the
// kinds the table of kinds (card/faults/fault_kinds.h) marks as armed above
// the card, aimed at the host kernel and the class driver, here: the card
// reaches neither.
#include "app/machine/fault_arming.h"

#include "card/faults/fault_kinds.h"
#include "card/faults/fault_plan_apply.h"
#include "card/faults/fault_plan_injector.h"
#include "platform/kernel/pool/pool.h"
#include "platform/streamclass/filters.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace machine {

namespace {

using card::allocation_fault_occurrences;
using card::describe_fault;
using card::Fault;
using card::FaultInjector;
using card::FaultPlan;
using card::FaultTrigger;
using card::FilterRegistrationFault;
using card::FiredFault;
using card::PoolAllocationFault;
using card::ThreadCreationFault;

int kernel_count(std::uint64_t count) {
    return count == 0 || count > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX
                                                                     : static_cast<int>(count);
}

hk::AllocationFault allocation_fault(const PoolAllocationFault& site, std::uint64_t skip,
                                     std::uint64_t count) {
    hk::AllocationFault fault;
    fault.kind = site.kind;
    fault.tag = site.tag;
    fault.image = site.image;
    fault.skip = skip;
    fault.count = count;
    return fault;
}

void arm_allocations(const FaultPlan& plan, std::size_t index, const PoolAllocationFault& site) {
    const FaultTrigger& when = plan.faults[index].when;
    if (!when.probability) {
        hk::inject_allocation_fault(allocation_fault(site, when.at - 1, when.count));
        return;
    }
    // Each drawn occurrence is a fault of its own: the kernel counts every
    // matching allocation against each of them.
    for (std::uint64_t occurrence : allocation_fault_occurrences(plan, index))
        hk::inject_allocation_fault(allocation_fault(site, occurrence - 1, 1));
}

bool allocation_matches(const PoolAllocationFault& site, const hk::FailedAllocation& failed) {
    return (!site.kind || *site.kind == failed.kind) && (!site.tag || *site.tag == failed.tag) &&
           (!site.image || *site.image == failed.image);
}

std::string allocation_detail(const hk::FailedAllocation& failed) {
    std::string what = failed.kind == hk::AllocationKind::Irp ? "IRP" : "pool block";
    return (failed.image.empty() ? std::string("?") : failed.image) + " " + what + " of " +
           std::to_string(failed.size) + " bytes, tag '" + hk::tag_text(failed.tag) + "' refused";
}

// The kernel's refusals since the arming, each given to the first matching
// allocation fault, numbered by that fault's own occurrences.
std::vector<FiredFault> allocation_firings(const FaultInjector& faults) {
    const FaultPlan& plan = faults.plan();
    std::vector<hk::FailedAllocation> failures = hk::injected_allocation_failures();
    std::vector<std::size_t> given(plan.faults.size(), 0);
    std::vector<FiredFault> fired;
    for (std::size_t n = faults.allocation_baseline(); n < failures.size(); ++n) {
        const hk::FailedAllocation& failed = failures[n];
        for (std::size_t i = 0; i < plan.faults.size(); ++i) {
            const auto* site = std::get_if<PoolAllocationFault>(&plan.faults[i].what);
            if (site == nullptr || !allocation_matches(*site, failed))
                continue;
            FiredFault f;
            f.fault = i;
            f.description = describe_fault(plan.faults[i]);
            const FaultTrigger& when = plan.faults[i].when;
            if (when.probability) {
                std::vector<std::uint64_t> drawn = allocation_fault_occurrences(plan, i);
                f.occurrence = given[i] < drawn.size() ? drawn[given[i]] : 0;
            } else {
                f.occurrence = when.at + given[i];
            }
            ++given[i];
            f.time = failed.time;
            f.detail = allocation_detail(failed);
            fired.push_back(std::move(f));
            break;
        }
    }
    return fired;
}

std::string status_hex(NTSTATUS status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

// The plan's one fault of a kernel-side kind, which every refusal of that
// kind since the arming belongs to; none when the plan has no such fault.
template <typename Site>
std::optional<std::size_t> kernel_fault_of(const FaultPlan& plan) {
    for (std::size_t i = 0; i < plan.faults.size(); ++i)
        if (std::holds_alternative<Site>(plan.faults[i].what))
            return i;
    return std::nullopt;
}

FiredFault kernel_firing(const FaultPlan& plan, std::size_t index, std::size_t nth,
                         hk::VirtualTime time, std::string detail) {
    FiredFault f;
    f.fault = index;
    f.description = describe_fault(plan.faults[index]);
    f.occurrence = plan.faults[index].when.at + nth;
    f.time = time;
    f.detail = std::move(detail);
    return f;
}

// The thread creations the kernel refused since the arming, from its own
// record.
std::vector<FiredFault> thread_firings(const FaultInjector& faults) {
    const FaultPlan& plan = faults.plan();
    std::vector<FiredFault> fired;
    if (const auto index = kernel_fault_of<ThreadCreationFault>(plan)) {
        const std::vector<hk::RefusedThreadCreation> refused = hk::refused_thread_creations();
        for (std::size_t n = faults.thread_baseline(); n < refused.size(); ++n)
            fired.push_back(
                kernel_firing(plan, *index, n - faults.thread_baseline(), refused[n].time,
                              "PsCreateSystemThread" +
                                  (refused[n].routine.empty() ? "" : " of " + refused[n].routine) +
                                  " refused, STATUS_INSUFFICIENT_RESOURCES"));
    }
    return fired;
}

// The filter registrations the class driver refused since the arming.
std::vector<FiredFault> filter_firings(const FaultInjector& faults) {
    const FaultPlan& plan = faults.plan();
    std::vector<FiredFault> fired;
    if (const auto index = kernel_fault_of<FilterRegistrationFault>(plan)) {
        const std::vector<sc::RefusedFilterRegistration> refused =
            sc::refused_filter_registrations();
        for (std::size_t n = faults.filter_baseline(); n < refused.size(); ++n)
            fired.push_back(
                kernel_firing(plan, *index, n - faults.filter_baseline(), refused[n].time,
                              std::string("StreamClassRegisterFilterWithNoKSPins ") + "refused, " +
                                  "status " + status_hex(refused[n].status)));
    }
    return fired;
}

// The kinds the card cannot arm, each with its arming here; the kinds
// themselves are described in card/faults/fault_kinds.cpp.
const AboveCardArming kAboveCardArmings[] = {
    {"allocation",
     [](const FaultPlan& plan, std::size_t index) {
         arm_allocations(plan, index, std::get<PoolAllocationFault>(plan.faults[index].what));
     },
     allocation_firings, hk::clear_allocation_faults},
    {"thread_creation",
     [](const FaultPlan& plan, std::size_t index) {
         hk::fail_thread_creations(kernel_count(plan.faults[index].when.count));
     },
     thread_firings, [] { hk::fail_thread_creations(0); }},
    {"filter_registration",
     [](const FaultPlan& plan, std::size_t index) {
         sc::fail_filter_registrations(
             std::get<FilterRegistrationFault>(plan.faults[index].what).status,
             kernel_count(plan.faults[index].when.count));
     },
     filter_firings, [] { sc::fail_filter_registrations(STATUS_SUCCESS, 0); }},
};

void disarm_kernel() {
    for (const AboveCardArming& arming : kAboveCardArmings)
        arming.disarm();
}

// The arming of each fault of the plan that is armed above the card (null for
// the card's own), or why one has none, before anything is armed.
std::vector<const AboveCardArming*> armings_of(const FaultPlan& plan) {
    std::vector<const AboveCardArming*> armings;
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        const card::FaultKind* kind = card::fault_kind_of(plan.faults[i].what);
        const AboveCardArming* arming = nullptr;
        if (kind != nullptr && kind->arming == card::FaultArming::AboveCard) {
            arming = above_card_arming(kind->name);
            if (arming == nullptr)
                throw std::invalid_argument("fault " + std::to_string(i) + " (" +
                                            std::string(kind->name) +
                                            "): this kind has no arming above the card");
        }
        armings.push_back(arming);
    }
    return armings;
}

} // namespace

const AboveCardArming* above_card_arming(std::string_view kind) {
    for (const AboveCardArming& arming : kAboveCardArmings)
        if (arming.kind == kind)
            return &arming;
    return nullptr;
}

void apply_fault_plan(card::Card& card, const FaultPlan& plan) {
    if (auto problem = card::fault_plan_problem(plan))
        throw std::invalid_argument(*problem);
    const std::vector<const AboveCardArming*> armings = armings_of(plan);
    machine::clear_fault_plan(card);

    card::apply_fault_plan(card, plan);
    std::shared_ptr<FaultInjector> faults = card.capture().fault_injector();
    faults->set_allocation_baseline(hk::injected_allocation_failures().size());
    faults->set_kernel_baselines(hk::refused_thread_creations().size(),
                                 sc::refused_filter_registrations().size());
    for (std::size_t i = 0; i < armings.size(); ++i)
        if (armings[i] != nullptr)
            armings[i]->arm(plan, i);
}

void clear_fault_plan(card::Card& card) {
    card::clear_fault_plan(card);
    disarm_kernel();
}

std::vector<FiredFault> fired_faults(card::Card& card) {
    std::shared_ptr<FaultInjector> faults = card.capture().fault_injector();
    if (!faults)
        return {};
    std::vector<FiredFault> fired = card::fired_faults(card);
    for (const AboveCardArming& arming : kAboveCardArmings) {
        std::vector<FiredFault> more = arming.fired(*faults);
        fired.insert(fired.end(), more.begin(), more.end());
    }
    std::stable_sort(fired.begin(), fired.end(),
                     [](const FiredFault& a, const FiredFault& b) { return a.time < b.time; });
    return fired;
}

} // namespace machine
