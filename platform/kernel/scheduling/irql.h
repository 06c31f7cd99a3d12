// IRQL bookkeeping shared by the raise and lower calls, spin locks and fast
// mutexes: each step up is recorded, and a step down must not go below where a
// step still open was taken from.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

// Hidden inside the host kernel (as are the lock-order checks and
// require_current): every lock and raise calls them, and a call bound inside
// the library skips the symbol table. Each lock and release of a request takes
// the short common case in line: the lock is the innermost step, and nothing
// is left raised once it is given back.
namespace hk::detail {

// Raises the thread to `to` (not below its IRQL) and records the step.
inline void raise_level(Thread* self, HeldLevel level) {
    self->irql = level.to;
    self->levels.push_back(level);
}

// lower_level's whole check, for a thread with steps still open.
[[gnu::visibility("hidden")]] void lower_level_checked(Thread* self, KIRQL to, const char* call);

// Lowers the thread to `to` (not above its IRQL). Stops the run when a held
// spin lock needs DISPATCH_LEVEL or the innermost open step was taken from a
// higher level; explicit raises taken from exactly `to` are closed by it.
inline void lower_level(Thread* self, KIRQL to, const char* call) {
    if (self->levels.empty() && to <= self->irql) [[likely]] {
        self->irql = to;
        return;
    }
    lower_level_checked(self, to, call);
}

// Removes the record of a released lock held inside a later step.
[[gnu::visibility("hidden")]] void drop_inner_lock_level(Thread* self, const void* lock);

// Removes the record of a released lock.
inline void drop_lock_level(Thread* self, const void* lock) {
    if (!self->levels.empty() && self->levels.back().lock == lock) [[likely]] {
        self->levels.pop_back();
        return;
    }
    drop_inner_lock_level(self, lock);
}

} // namespace hk::detail
