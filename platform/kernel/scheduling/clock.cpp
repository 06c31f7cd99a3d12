// The virtual clock: a count of 100-ns units since boot that only the scheduler
// moves. Anyone may read it, simulated or not (device models read it when they
// are accessed).
#include "platform/kernel/scheduling/scheduler.h"

#include <atomic>

namespace hk {
namespace detail {

std::atomic<VirtualTime> clock_value{0};

} // namespace detail

VirtualTime now() {
    return detail::clock_value.load(std::memory_order_acquire);
}

namespace detail {

void set_clock(VirtualTime when) {
    clock_value.store(when, std::memory_order_release);
}

} // namespace detail
} // namespace hk
