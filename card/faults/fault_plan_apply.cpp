#include "card/faults/fault_plan_apply.h"

#include "card/faults/fault_plan_injector.h"
#include "card/faults/fault_plan_random.h"

#include "platform/kernel/registry/device_registry.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace card {

namespace {

constexpr ClientFunction kClients[] = {ClientFunction::Tuner, ClientFunction::Crossbar};

bool plan_touches_registry_of(const FaultPlan& plan, ClientFunction client) {
    for (const Fault& fault : plan.faults)
        if (const auto* reg = std::get_if<RegistryFault>(&fault.what))
            if (!reg->client || *reg->client == client)
                return true;
    return false;
}

std::shared_ptr<hk::RegistryKey> driver_data_of(Card& card, ClientFunction client) {
    std::shared_ptr<hk::RegistryKey> driver_key = hk::driver_key_of(card.device_below(client));
    return driver_key ? driver_key->open_subkey("DriverData") : nullptr;
}

// The hook holds the injector, not the card: a key that outlives the card
// goes on answering by the plan until it is cleared.
void hook_registry(Card& card, const FaultPlan& plan,
                   const std::shared_ptr<FaultInjector>& faults) {
    for (ClientFunction client : kClients) {
        if (!plan_touches_registry_of(plan, client))
            continue;
        std::shared_ptr<hk::RegistryKey> data = driver_data_of(card, client);
        if (!data)
            continue;
        data->set_query_hook([faults, client](std::string_view name,
                                              const std::optional<hk::RegistryValue>& stored) {
            return faults->on_registry_query(client, name, stored);
        });
        faults->note_hooked_key(data);
    }
}

void unhook_registry(FaultInjector& faults) {
    for (const std::weak_ptr<hk::RegistryKey>& weak : faults.hooked_keys())
        if (auto key = weak.lock())
            key->set_query_hook(nullptr);
}

} // namespace

std::vector<std::uint64_t> allocation_fault_occurrences(const FaultPlan& plan, std::size_t index) {
    std::vector<std::uint64_t> occurrences;
    if (index >= plan.faults.size())
        return occurrences;
    const FaultTrigger& when = plan.faults[index].when;
    if (!when.probability) {
        for (std::uint64_t k = 0; k < when.count; ++k)
            occurrences.push_back(when.at + k);
        return occurrences;
    }
    FaultRandom random(fault_seed(when.seed, plan.seed, index));
    for (std::uint64_t occurrence = 1; occurrence <= kAllocationDrawHorizon; ++occurrence) {
        if (when.count != 0 && occurrences.size() >= when.count)
            break;
        if (random.chance(*when.probability))
            occurrences.push_back(occurrence);
    }
    return occurrences;
}

void apply_fault_plan(Card& card, const FaultPlan& plan) {
    if (auto problem = fault_plan_problem(plan))
        throw std::invalid_argument(*problem);
    clear_fault_plan(card);

    auto faults = std::make_shared<FaultInjector>(plan);
    hook_registry(card, plan, faults);
    card.capture().set_fault_injector(std::move(faults));
}

void clear_fault_plan(Card& card) {
    if (std::shared_ptr<FaultInjector> faults = card.capture().fault_injector()) {
        unhook_registry(*faults);
        card.capture().set_fault_injector(nullptr);
    }
}

std::vector<FiredFault> fired_faults(Card& card) {
    std::shared_ptr<FaultInjector> faults = card.capture().fault_injector();
    return faults ? faults->fired() : std::vector<FiredFault>{};
}

} // namespace card
