// Fast mutexes. The record's own fields carry the state (Count 1 free, 0 held;
// Owner the holding thread; Contention the acquisitions that had to wait;
// OldIrql the level to go back to), so a mutex initialized field-wise by a
// driver works as well as one made by ExInitializeFastMutex. A release hands
// the mutex straight to the first waiter, so waiters get it in arrival order.
#include "platform/kernel/scheduling/irql.h"
#include "platform/kernel/checks/lock_order.h"
#include "platform/kernel/checks/lock_order_check.h"
#include "platform/kernel/scheduling/scheduler.h"

#include "platform/kernel/scheduling/event_check.h"

namespace {

using hk::detail::HeldLevel;
using hk::detail::LevelKind;
using hk::detail::Thread;

[[gnu::noinline, gnu::cold]] void report_uninitialized(const FAST_MUTEX* mutex, const char* call) {
    hk::bug_check(call, "fast mutex " + hk::describe_object(mutex) + " was not initialized");
}

// Every acquire and release asks this, so the test itself stays in line and
// only the report, which builds a message, is a call.
inline void check_initialized(const FAST_MUTEX* mutex, const char* call) {
    const bool sane = (mutex->Count == 1 && mutex->Owner == nullptr) ||
                      (mutex->Count == 0 && mutex->Owner != nullptr);
    if (!sane || !hk::detail::event_initialized(&mutex->Event)) [[unlikely]]
        report_uninitialized(mutex, call);
}

std::string owner_name(const FAST_MUTEX* mutex) {
    return static_cast<const Thread*>(mutex->Owner)->name;
}

// Releasing out of order would put the thread back at this mutex's saved level
// while a lock taken later still needs its own. Returns the Contention the
// thread saw when it became the owner.
ULONG check_released_innermost_first(const Thread* self, const FAST_MUTEX* mutex,
                                     const char* call) {
    for (auto it = self->levels.rbegin(); it != self->levels.rend(); ++it) {
        if (it->lock == mutex)
            return it->contention_seen;
        if (it->kind != LevelKind::Raise)
            hk::bug_check(call, "fast mutex " + hk::describe_object(mutex) +
                                    " is released before " + hk::describe_object(it->lock) +
                                    ", which was acquired after it");
    }
    // Not among the held levels (the kernel was reset under it): a value the
    // mutex cannot hold, so that the release looks for waiters.
    return ~mutex->Contention;
}

} // namespace

// In the deterministic mode a free mutex is taken, and one nobody waits for
// is given back, without the kernel lock: only the thread that holds the run
// touches a fast mutex there, and the order of events is the same.
extern "C" VOID IMPORT_FASTCALL ExAcquireFastMutex(PFAST_MUTEX FastMutex) {
    const char* call = "ExAcquireFastMutex";
    Thread* self = hk::detail::require_current(call);
    const KIRQL old = self->irql;
    if (old > APC_LEVEL)
        hk::bug_check(call, "called at " + hk::detail::irql_name(old) + ", above APC_LEVEL");
    const std::string& name = hk::detail::interned_lock_name(FastMutex);

    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.deferred_lock();
    if (!scheduler.runs_alone() || FastMutex->Count != 1)
        lk.lock();
    check_initialized(FastMutex, call);
    if (FastMutex->Owner == self)
        hk::bug_check(call, "fast mutex " + hk::describe_object(FastMutex) +
                                " is acquired twice on one thread");
    hk::detail::check_lock_order(self, FastMutex, name, call);
    hk::detail::raise_level(self,
                            HeldLevel{LevelKind::FastMutex, FastMutex, &name, old, APC_LEVEL, 0});
    // Nothing is raised or taken meanwhile, so the mutex's level stays the last.
    ULONG& contention_seen = self->levels.back().contention_seen;
    if (FastMutex->Count == 1) {
        // A free mutex has nobody waiting for it.
        FastMutex->Count = 0;
        FastMutex->Owner = self;
        contention_seen = FastMutex->Contention;
    } else {
        ++FastMutex->Contention;
        scheduler.enqueue_waiter(FastMutex, self);
        scheduler.block(lk, self, {hk::detail::WaitKind::FastMutex, FastMutex, call, {}});
        // The releasing thread made us the owner. Others may have come to
        // wait before us and still wait: a value the count cannot hold makes
        // the release look for them.
        contention_seen = ~FastMutex->Contention;
    }
    FastMutex->OldIrql = old;
}

extern "C" VOID IMPORT_FASTCALL ExReleaseFastMutex(PFAST_MUTEX FastMutex) {
    const char* call = "ExReleaseFastMutex";
    Thread* self = hk::detail::require_current(call);
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.deferred_lock();
    const bool alone = scheduler.runs_alone();
    if (!alone)
        lk.lock();
    check_initialized(FastMutex, call);
    if (FastMutex->Count == 1)
        hk::bug_check(call, "fast mutex " + hk::describe_object(FastMutex) + " is not held");
    if (FastMutex->Owner != self)
        hk::bug_check(call, "fast mutex " + hk::describe_object(FastMutex) +
                                " is held by thread '" + owner_name(FastMutex) + "'");
    if (self->irql != APC_LEVEL)
        hk::bug_check(call, "called at " + hk::detail::irql_name(self->irql) +
                                "; a fast mutex is released at APC_LEVEL");
    const ULONG contention_seen = check_released_innermost_first(self, FastMutex, call);

    const auto restore = static_cast<KIRQL>(FastMutex->OldIrql);
    hk::detail::drop_lock_level(self, FastMutex);
    if (alone && FastMutex->Contention == contention_seen) {
        FastMutex->Count = 1;
        FastMutex->Owner = nullptr;
    } else {
        if (!lk.owns_lock())
            lk.lock();
        if (Thread* next = scheduler.pop_waiter(FastMutex)) {
            FastMutex->Owner = next;
            scheduler.wake(next);
        } else {
            FastMutex->Count = 1;
            FastMutex->Owner = nullptr;
        }
        lk.unlock();
    }
    hk::detail::lower_level(self, restore, call);
}
