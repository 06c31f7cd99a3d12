// The card-side half of an armed fault plan: the capture driver, the I2C bus
// and the registry hooks ask it, at each event, whether that event fails. Each
// fault counts the events it matches (every matching fault counts, so each
// one's n-th stays the n-th even when another fault already failed the event)
// and the first fault that fires decides. What fired is kept in order.
//
// The kernel-side faults of the plan (allocations, thread creations, filter
// registrations) are armed above the card by machine::apply_fault_plan; this
// class only remembers them, and where the kernel's records stood at the
// arming, so the record of firings can name them.
#pragma once

#include "card/faults/fault_plan.h"
#include "card/faults/fault_plan_random.h"

#include "platform/kernel/registry/registry_tree.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace card {

class FaultInjector {
  public:
    explicit FaultInjector(FaultPlan plan);

    const FaultPlan& plan() const { return plan_; }

    // Whether one of the hooks below asks about faults of this site's type:
    // the card's own kinds (card::FaultArming::Card) must be among them.
    static bool arms(const FaultSite& what);

    // An open of the I2C bus or the GPIO block, a claim or (`release`) the
    // end of one; the failure to give, if any.
    struct OpenVerdict {
        OpenFailure failure = OpenFailure::Refused;
        ULONG code = kInjectedFaultCode;
    };
    std::optional<OpenVerdict> on_open(ClaimBus bus, ClientFunction client, bool release);

    // A gpioAccess command; the code to return when it fails.
    std::optional<ULONG> on_gpio_access(GpioOperation operation, ClientFunction client);

    // A byte written on the I2C bus in the role it has in its transaction, to
    // the transaction's address (`address`, as sent: bit 0 the direction).
    // True when the byte is not to be acknowledged.
    bool on_i2c_byte(I2cByte role, std::uint8_t address, std::string_view client,
                     std::uint8_t byte);

    // A query-interface request; the answer to give instead of the card's.
    std::optional<QueryAnswer> on_query(QueryKind kind, ClientFunction client);

    // A ZwQueryValueKey on a client's "DriverData" key: what the query sees.
    std::optional<hk::RegistryValue>
    on_registry_query(ClientFunction client, std::string_view name,
                      const std::optional<hk::RegistryValue>& stored);

    // The card-side faults that fired, oldest first.
    std::vector<FiredFault> fired() const;

    // Bookkeeping of the arming: how many allocation refusals the kernel
    // had recorded before the arming, and the registry keys whose query hook
    // the plan took.
    void set_allocation_baseline(std::size_t count) { allocation_baseline_ = count; }
    std::size_t allocation_baseline() const { return allocation_baseline_; }
    // The kernel's records of refused thread creations and filter
    // registrations when the plan was armed: what came after is this plan's.
    void set_kernel_baselines(std::size_t threads, std::size_t filters) {
        thread_baseline_ = threads;
        filter_baseline_ = filters;
    }
    std::size_t thread_baseline() const { return thread_baseline_; }
    std::size_t filter_baseline() const { return filter_baseline_; }
    void note_hooked_key(const std::shared_ptr<hk::RegistryKey>& key);
    std::vector<std::weak_ptr<hk::RegistryKey>> hooked_keys() const;

  private:
    struct Armed {
        std::size_t index = 0;
        const Fault* fault = nullptr;
        std::uint64_t seen = 0;  // matching occurrences so far
        std::uint64_t fails = 0; // of them failed
        FaultRandom random;
    };

    // Counts one occurrence for the fault; true when it fails.
    static bool counts_as_failure(Armed& armed);
    void record(Armed& armed, std::string detail);

    // Every armed fault of type T that `matches` accepts counts the event; the
    // first that fails is returned.
    template <typename T, typename Match>
    std::pair<Armed*, const T*> first_failing(Match&& matches);

    const FaultPlan plan_;
    mutable std::mutex mutex_;
    std::vector<Armed> armed_;
    std::vector<FiredFault> fired_;
    std::size_t allocation_baseline_ = 0;
    std::size_t thread_baseline_ = 0;
    std::size_t filter_baseline_ = 0;
    std::vector<std::weak_ptr<hk::RegistryKey>> hooked_keys_;
};

// What a registry fault makes of a stored value (see RegistryFault).
std::optional<hk::RegistryValue>
apply_registry_failure(const RegistryFault& fault, const std::optional<hk::RegistryValue>& stored);

} // namespace card
