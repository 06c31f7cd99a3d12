// The virtual clock: a count of 100-ns units since boot that only the scheduler
// moves. Anyone may read it, simulated or not (device models read it when they
// are accessed).
#include "platform/kernel/scheduling/scheduler.h"

#include <atomic>

namespace hk {
namespace detail {

// Only the scheduler moves it, under its lock; anyone reads it (now()).
std::atomic<VirtualTime> clock_value{0};

void set_clock(VirtualTime when) {
    clock_value.store(when, std::memory_order_release);
}

} // namespace detail
} // namespace hk
