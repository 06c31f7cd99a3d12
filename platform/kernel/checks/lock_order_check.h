// The check every fast mutex and spin lock acquisition makes.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

namespace hk::detail {

// Stops the run when `self` may not take the lock `name` (at `lock`) now: an
// innermost lock is held, or a held lock is declared after this one.
[[gnu::visibility("hidden")]] void check_lock_order(const Thread* self, const void* lock,
                                                    const std::string& name, const char* call);

// The name of `lock` as lock_name gives it, kept for the life of the process:
// a held lock carries it at the cost of a pointer.
[[gnu::visibility("hidden")]] const std::string& interned_lock_name(const void* lock);

} // namespace hk::detail
