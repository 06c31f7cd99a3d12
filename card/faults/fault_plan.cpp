#include "card/faults/fault_plan.h"

#include "card/faults/fault_kinds.h"

#include <algorithm>
#include <cstdio>

namespace card {

namespace {

std::string when_part(const FaultTrigger& when) {
    if (when.probability) {
        char text[64];
        std::snprintf(text, sizeof text, " with p=%g", *when.probability);
        std::string out = text;
        if (when.seed)
            out += " (seed " + std::to_string(*when.seed) + ")";
        if (when.count != 0)
            out += ", at most " + std::to_string(when.count);
        return out;
    }
    if (when.count == 0)
        return when.at == 1 ? " every time" : " from " + std::to_string(when.at) + " on";
    if (when.count == 1)
        return " at " + std::to_string(when.at);
    return " at " + std::to_string(when.at) + " to " + std::to_string(when.at + when.count - 1);
}

} // namespace

FaultTrigger FaultTrigger::nth(std::uint64_t at, std::uint64_t count) {
    FaultTrigger trigger;
    trigger.at = at;
    trigger.count = count;
    return trigger;
}

FaultTrigger FaultTrigger::always() {
    return nth(1, 0);
}

FaultTrigger FaultTrigger::random(double p, std::uint64_t seed, std::uint64_t limit) {
    FaultTrigger trigger;
    trigger.probability = p;
    trigger.seed = seed;
    trigger.count = limit;
    return trigger;
}

FaultPlan& FaultPlan::add(FaultSite what, FaultTrigger when) {
    faults.push_back(Fault{std::move(what), when});
    return *this;
}

std::string fault_kind_name(const FaultSite& what) {
    const FaultKind* kind = fault_kind_of(what);
    return kind ? std::string(kind->name) : std::string("unknown");
}

std::string describe_fault(const Fault& fault) {
    const FaultKind* kind = fault_kind_of(fault.what);
    return fault_kind_name(fault.what) + (kind ? kind->what(fault.what) : std::string()) +
           when_part(fault.when);
}

std::optional<std::string> fault_plan_problem(const FaultPlan& plan) {
    // The next-only kinds seen so far: the kernel keeps one count of each.
    std::vector<const FaultKind*> next_only_seen;
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        const Fault& fault = plan.faults[i];
        const std::string name =
            "fault " + std::to_string(i) + " (" + fault_kind_name(fault.what) + ")";
        const FaultTrigger& when = fault.when;
        if (when.probability) {
            if (!(*when.probability > 0.0 && *when.probability <= 1.0))
                return name + ": the probability must be above 0 and at most 1";
        } else if (when.at == 0) {
            return name + ": occurrences count from 1";
        } else if (when.seed) {
            return name + ": a seed goes with a probability only";
        }
        const FaultKind* kind = fault_kind_of(fault.what);
        if (kind == nullptr)
            return name + ": no kind of fault a plan can name fails this (a GPIO command is "
                          "open_pins, write or read)";
        if (kind->next_only) {
            if (when.probability || when.at != 1)
                return name + ": the kernel fails the next occurrences only; the trigger must be "
                              "\"at\" 1 (with any count)";
            if (std::find(next_only_seen.begin(), next_only_seen.end(), kind) !=
                next_only_seen.end())
                return name + ": one fault of this kind per plan (give it a count instead)";
            next_only_seen.push_back(kind);
        }
        if (kind->problem)
            if (auto problem = kind->problem(fault.what))
                return name + ": " + *problem;
    }
    return std::nullopt;
}

} // namespace card
