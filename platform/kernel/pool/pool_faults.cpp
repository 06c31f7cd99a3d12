// Allocation failure injection: a list of faults, each counting the
// allocations it matches, so that "the third IRP of plimtor" or "every block
// tagged 'Wdm '" can be made to fail on purpose.
#include "platform/kernel/pool/pool_faults.h"

#include <mutex>

namespace hk {
namespace {

struct ActiveFault {
    AllocationFault fault;
    std::uint64_t matched = 0;
    std::uint64_t refused = 0;
};

std::mutex faults_mutex;
std::vector<ActiveFault>& active_faults() {
    static auto* faults = new std::vector<ActiveFault>();
    return *faults;
}
std::vector<FailedAllocation>& refusals() {
    static auto* failed = new std::vector<FailedAllocation>();
    return *failed;
}

bool matches(const AllocationFault& fault, AllocationKind kind, ULONG tag,
             const std::string& image) {
    if (fault.kind && *fault.kind != kind)
        return false;
    if (fault.tag && *fault.tag != tag)
        return false;
    if (fault.image && *fault.image != image)
        return false;
    return true;
}

// Every matching fault counts the allocation, even when an earlier one already
// refused it, so that each fault's "n-th" stays the n-th matching call.
bool count_against(ActiveFault& active) {
    ++active.matched;
    if (active.matched <= active.fault.skip)
        return false;
    if (active.fault.count != 0 && active.refused >= active.fault.count)
        return false;
    ++active.refused;
    return true;
}

} // namespace

void inject_allocation_fault(const AllocationFault& fault) {
    std::lock_guard lock(faults_mutex);
    active_faults().push_back(ActiveFault{fault});
}

void fail_nth_allocation(std::uint64_t n) {
    AllocationFault fault;
    fault.skip = n == 0 ? 0 : n - 1;
    fault.count = 1;
    inject_allocation_fault(fault);
}

void clear_allocation_faults() {
    std::lock_guard lock(faults_mutex);
    active_faults().clear();
}

std::vector<FailedAllocation> injected_allocation_failures() {
    std::lock_guard lock(faults_mutex);
    return refusals();
}

bool pool_fault_refuses(AllocationKind kind, ULONG tag, const std::string& image, POOL_TYPE type,
                        std::size_t size) {
    std::lock_guard lock(faults_mutex);
    bool refused = false;
    for (ActiveFault& active : active_faults()) {
        if (matches(active.fault, kind, tag, image) && count_against(active))
            refused = true;
    }
    if (refused)
        refusals().push_back(FailedAllocation{size, type, tag, kind, image, now()});
    return refused;
}

void pool_faults_reset() {
    std::lock_guard lock(faults_mutex);
    active_faults().clear();
    refusals().clear();
}

} // namespace hk
