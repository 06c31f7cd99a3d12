// IRQL bookkeeping shared by the raise and lower calls, spin locks and fast
// mutexes: each step up is recorded, and a step down must not go below where a
// step still open was taken from.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

// Hidden inside the host kernel (as are the lock-order checks and
// require_current): every lock and raise calls them, and a call bound inside
// the library skips the symbol table.
namespace hk::detail {

// Raises the thread to `to` (not below its IRQL) and records the step.
[[gnu::visibility("hidden")]] void raise_level(Thread* self, HeldLevel level);

// Lowers the thread to `to` (not above its IRQL). Stops the run when a held
// spin lock needs DISPATCH_LEVEL or the innermost open step was taken from a
// higher level; explicit raises taken from exactly `to` are closed by it.
[[gnu::visibility("hidden")]] void lower_level(Thread* self, KIRQL to, const char* call);

// Removes the record of a released lock.
[[gnu::visibility("hidden")]] void drop_lock_level(Thread* self, const void* lock);

} // namespace hk::detail
