// Spin locks: the lock word holds the owning thread (0 when free). In the
// deterministic mode only one thread runs, so a lock held by another thread can
// never be released while we spin: that is a hang, reported as such. In the
// parallel mode the holder runs at DISPATCH_LEVEL (it cannot block there) and
// releases soon, so we really spin.
#include "platform/kernel/scheduling/irql.h"
#include "platform/kernel/checks/lock_order.h"
#include "platform/kernel/checks/lock_order_check.h"
#include "platform/kernel/scheduling/scheduler.h"

#include <atomic>
#include <thread>

namespace {

using hk::detail::HeldLevel;
using hk::detail::LevelKind;
using hk::detail::Thread;

std::atomic_ref<ULONG_PTR> word(PKSPIN_LOCK lock) {
    return std::atomic_ref<ULONG_PTR>(*lock);
}

ULONG_PTR tag(const Thread* thread) {
    return reinterpret_cast<ULONG_PTR>(thread);
}

// A lock word that is neither free nor a live thread was never initialized.
// The word is read again under the kernel lock: a holder seen a moment ago may
// have released the lock and ended since (it cannot end while holding it).
void check_holder(PKSPIN_LOCK lock, const char* call) {
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.lock();
    const ULONG_PTR holder = word(lock).load(std::memory_order_acquire);
    if (holder == 0)
        return;
    const auto* thread = reinterpret_cast<const Thread*>(holder);
    if (!scheduler.is_live(thread))
        hk::bug_check(call, "spin lock " + hk::describe_object(lock) +
                                " holds a value that is no thread; it was not initialized");
    if (scheduler.mode() != hk::SchedulingMode::Parallel)
        hk::bug_check(call, "spin lock " + hk::describe_object(lock) + " is held by thread '" +
                                thread->name + "', which cannot run while this one spins");
}

// A holder keeps a spin lock for a moment, so a spinner first only pauses
// between looks; it gives its processor away only when the holder takes long
// (perhaps because the OS took the holder's processor).
[[gnu::noinline]] void spin_until_free(PKSPIN_LOCK lock, Thread* self, const char* call) {
    constexpr unsigned kSpinsBetweenChecks = 4096;
    constexpr unsigned kPausesBeforeYielding = 256;
    auto w = word(lock);
    ULONG_PTR expected = 0;
    unsigned spins = 0;
    unsigned looks = 0;
    while (!w.compare_exchange_weak(expected, tag(self), std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
        if (expected != 0 && spins++ % kSpinsBetweenChecks == 0)
            check_holder(lock, call);
        expected = 0;
        if (looks < kPausesBeforeYielding) {
            ++looks;
            __builtin_ia32_pause();
        } else {
            std::this_thread::yield();
        }
    }
}

std::string holder_text(ULONG_PTR holder) {
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.lock();
    const auto* thread = reinterpret_cast<const Thread*>(holder);
    return scheduler.is_live(thread) ? "thread '" + thread->name + "'"
                                     : std::string("no thread; it was not initialized");
}

// A free lock is taken at the first try; only a held one spins.
void take(PKSPIN_LOCK lock, Thread* self, const char* call) {
    ULONG_PTR expected = 0;
    if (!word(lock).compare_exchange_strong(expected, tag(self), std::memory_order_acquire,
                                            std::memory_order_relaxed)) [[unlikely]]
        spin_until_free(lock, self, call);
}

} // namespace

extern "C" VOID NTAPI KeInitializeSpinLock(PKSPIN_LOCK SpinLock) {
    word(SpinLock).store(0, std::memory_order_release);
}

extern "C" KIRQL IMPORT_FASTCALL KfAcquireSpinLock(PKSPIN_LOCK SpinLock) {
    const char* call = "KfAcquireSpinLock";
    // Neither this nor the release can wait: the calling thread is read in place.
    Thread* self = hk::detail::require_current_here(call);
    const KIRQL old = self->irql;
    if (old > DISPATCH_LEVEL)
        hk::bug_check(call, "called at " + hk::detail::irql_name(old) + ", above DISPATCH_LEVEL");
    if (word(SpinLock).load(std::memory_order_relaxed) == tag(self))
        hk::bug_check(call, "spin lock " + hk::describe_object(SpinLock) +
                                " is already held by this thread; it would spin forever");
    const std::string& name = hk::detail::interned_lock_name(SpinLock);
    hk::detail::check_lock_order(self, SpinLock, name, call);
    take(SpinLock, self, call);
    hk::detail::raise_level(
        self, HeldLevel{LevelKind::SpinLock, SpinLock, &name, old, DISPATCH_LEVEL, 0});
    return old;
}

extern "C" VOID IMPORT_FASTCALL KfReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    const char* call = "KfReleaseSpinLock";
    Thread* self = hk::detail::require_current_here(call);
    const ULONG_PTR holder = word(SpinLock).load(std::memory_order_relaxed);
    if (holder == 0)
        hk::bug_check(call, "spin lock " + hk::describe_object(SpinLock) + " is not held");
    if (holder != tag(self))
        hk::bug_check(call, "spin lock " + hk::describe_object(SpinLock) + " is held by " +
                                holder_text(holder));
    if (NewIrql > self->irql)
        hk::bug_check(call, "IRQL " + hk::detail::irql_name(NewIrql) + " is above the current " +
                                hk::detail::irql_name(self->irql) + "; releasing cannot raise");
    hk::detail::drop_lock_level(self, SpinLock);
    word(SpinLock).store(0, std::memory_order_release);
    hk::detail::lower_level(self, NewIrql, call);
}
