// Delays and bus time. Both take virtual time only; when nobody else could run
// before the deadline the scheduler just moves the clock.
#include "platform/kernel/scheduling/scheduler.h"

using hk::detail::Thread;

namespace {

// Apart from the cheap path, so that the cheap path saves no registers for
// the lock and the block.
[[gnu::noinline]] void wait_until_locked(Thread* self, hk::VirtualTime when,
                                         hk::detail::WaitKind kind, const char* call) {
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.lock();
    if (scheduler.pass_time_alone(when))
        return;
    scheduler.block(lk, self, {kind, nullptr, call, when});
}

inline void wait_until(Thread* self, hk::VirtualTime when, hk::detail::WaitKind kind,
                       const char* call) {
    if (hk::detail::Scheduler::instance().pass_time_unlocked(when))
        return;
    wait_until_locked(self, when, kind, call);
}

[[noreturn, gnu::cold, gnu::noinline]] void refuse_irql(const Thread* self, const char* call,
                                                        const char* what) {
    hk::bug_check(call, std::string(what) + " at " + hk::detail::irql_name(self->irql) +
                            ", above APC_LEVEL");
}

inline void require_waitable_irql(const Thread* self, const char* call, const char* what) {
    if (self->irql > APC_LEVEL)
        refuse_irql(self, call, what);
}

} // namespace

extern "C" NTSTATUS NTAPI KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                                 PLARGE_INTEGER Interval) {
    const char* call = "KeDelayExecutionThread";
    Thread* self = hk::detail::require_current(call);
    require_waitable_irql(self, call, "sleeping");
    if (Interval == nullptr)
        hk::bug_check(call, "the interval is NULL");
    wait_until(self, hk::detail::deadline_of_interval(Interval->QuadPart),
               hk::detail::WaitKind::Delay, call);
    return STATUS_SUCCESS;
}

namespace hk {

// Called at every bus access, so it reads the calling thread in place: it
// has not waited yet, so it still runs on the OS thread it came in on.
void spend_time(VirtualTime duration) {
    const char* call = "hk::spend_time";
    Thread* self = detail::require_current_here(call);
    require_waitable_irql(self, call, "taking bus time");
    if (duration <= 0) {
        if (duration < 0)
            bug_check(call, "a negative span of time");
        return;
    }
    wait_until(self, detail::deadline_after(duration), detail::WaitKind::BusTime, call);
}

} // namespace hk
