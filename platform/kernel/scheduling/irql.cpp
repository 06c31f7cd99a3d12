// IRQL per simulated thread. The rule for lowering keeps two things apart: a
// thread may lower below a fast mutex's APC_LEVEL for a wait (the demodulator
// library waits at PASSIVE_LEVEL while its mutex is held, then raises back), but
// never below the level the mutex was taken at, never below DISPATCH_LEVEL while
// it holds a spin lock, and never below the level its innermost open raise
// started from (KeLowerIrql must hand back what KeRaiseIrql saved).
#include "platform/kernel/scheduling/irql.h"

#include "platform/kernel/checks/lock_order.h"

namespace hk::detail {
namespace {

KIRQL floor_of(const HeldLevel& level) {
    return level.kind == LevelKind::SpinLock ? KIRQL(DISPATCH_LEVEL) : level.from;
}

std::string what_raised(const HeldLevel& level) {
    switch (level.kind) {
    case LevelKind::SpinLock:
        return "spin lock " + describe_object(level.lock) + " is held";
    case LevelKind::FastMutex:
        return "the level fast mutex " + describe_object(level.lock) + " was acquired at";
    default:
        return "the level it was raised from";
    }
}

} // namespace

void lower_level_checked(Thread* self, KIRQL to, const char* call) {
    if (to > self->irql)
        bug_check(call, "IRQL " + irql_name(to) + " is above the current " + irql_name(self->irql) +
                            "; lowering cannot raise");
    while (!self->levels.empty()) {
        const HeldLevel& top = self->levels.back();
        const KIRQL floor = floor_of(top);
        if (to < floor)
            bug_check(call, "lowering IRQL to " + irql_name(to) + " below " + irql_name(floor) +
                                ", " + what_raised(top));
        if (top.kind != LevelKind::Raise || top.from != to)
            break;
        self->levels.pop_back();
    }
    for (const auto& level : self->levels)
        if (level.kind == LevelKind::SpinLock && to < DISPATCH_LEVEL)
            bug_check(call, "lowering IRQL to " + irql_name(to) +
                                " below DISPATCH_LEVEL, spin lock " + describe_object(level.lock) +
                                " is held");
    self->irql = to;
}

void drop_inner_lock_level(Thread* self, const void* lock) {
    for (auto it = self->levels.end(); it != self->levels.begin();) {
        --it;
        if (it->lock == lock) {
            self->levels.erase(it);
            return;
        }
    }
}

} // namespace hk::detail

using hk::detail::HeldLevel;
using hk::detail::LevelKind;

// Asked many times a request (every PAGED_CODE among them): read in place,
// with nothing to save for a call on the fast path.
extern "C" KIRQL NTAPI KeGetCurrentIrql(VOID) {
    return hk::detail::require_current_here("KeGetCurrentIrql")->irql;
}

extern "C" KIRQL FASTCALL KfRaiseIrql(KIRQL NewIrql) {
    auto* self = hk::detail::require_current("KfRaiseIrql");
    const KIRQL old = self->irql;
    if (NewIrql > HIGH_LEVEL)
        hk::bug_check("KfRaiseIrql", "IRQL " + std::to_string(NewIrql) + " is not a valid level");
    if (NewIrql < old)
        hk::bug_check("KfRaiseIrql", "IRQL " + hk::detail::irql_name(NewIrql) +
                                         " is below the current " + hk::detail::irql_name(old) +
                                         "; raising cannot lower");
    hk::detail::raise_level(self, HeldLevel{LevelKind::Raise, nullptr, nullptr, old, NewIrql, 0});
    return old;
}

extern "C" VOID FASTCALL KfLowerIrql(KIRQL NewIrql) {
    hk::detail::lower_level(hk::detail::require_current("KfLowerIrql"), NewIrql, "KfLowerIrql");
}
