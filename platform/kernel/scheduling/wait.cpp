// KeWaitForSingleObject on an event or a referenced thread object (which is
// signalled when its thread has ended), with or without a time-out. A time-out is
// relative when negative, an absolute virtual time when positive, and a poll
// when zero (the only wait allowed at DISPATCH_LEVEL).
#include "platform/kernel/scheduling/event_check.h"
#include "platform/kernel/scheduling/scheduler.h"
#include "platform/kernel/scheduling/thread_object.h"

using hk::detail::Thread;

extern "C" NTSTATUS IMPORT_NTAPI KeWaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason,
                                                       KPROCESSOR_MODE WaitMode, BOOLEAN Alertable,
                                                       PLARGE_INTEGER Timeout) {
    const char* call = "KeWaitForSingleObject";
    Thread* self = hk::detail::require_current(call);
    const bool poll = Timeout != nullptr && Timeout->QuadPart == 0;
    const KIRQL allowed = poll ? DISPATCH_LEVEL : APC_LEVEL;
    if (self->irql > allowed)
        hk::bug_check(call, std::string(Timeout == nullptr ? "waiting without time-out"
                                        : poll             ? "polling"
                                                           : "waiting with a time-out") +
                                " at " + hk::detail::irql_name(self->irql) + ", above " +
                                hk::detail::irql_name(allowed));

    if (Thread* thread = hk::detail::referenced_thread(Object)) {
        std::optional<hk::VirtualTime> when;
        if (Timeout != nullptr && !poll)
            when = hk::detail::deadline_of_interval(Timeout->QuadPart);
        return hk::detail::wait_for_thread_end(self, thread, poll, when, call);
    }

    // In the deterministic mode a signalled event is taken, and a poll answered,
    // without the kernel lock: only the thread that holds the run touches an
    // event there (event.cpp).
    auto* event = static_cast<PRKEVENT>(Object);
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.deferred_lock();
    if (!scheduler.runs_alone())
        lk.lock();
    hk::detail::require_event(event, call);
    if (event->Header.SignalState != 0) {
        if (event->Header.Type == SynchronizationEvent)
            event->Header.SignalState = 0;
        return STATUS_SUCCESS;
    }
    if (poll)
        return STATUS_TIMEOUT;

    std::optional<hk::VirtualTime> when;
    if (Timeout != nullptr)
        when = hk::detail::deadline_of_interval(Timeout->QuadPart);
    if (!lk.owns_lock())
        lk.lock();
    scheduler.enqueue_waiter(event, self);
    hk::detail::count_event_waiter(event);
    const bool signalled =
        scheduler.block(lk, self, {hk::detail::WaitKind::Event, event, call, when});
    return signalled ? STATUS_SUCCESS : STATUS_TIMEOUT;
}
