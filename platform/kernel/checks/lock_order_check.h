// The check every fast mutex and spin lock acquisition makes.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

namespace hk::detail {

// Stops the run when `self` may not take the lock `name` (at `lock`) now: an
// innermost lock is held, or a held lock is declared after this one.
void check_lock_order(const Thread* self, const void* lock, const std::string& name,
                      const char* call);

} // namespace hk::detail
