// Events. A notification event stays signalled until it is cleared and releases
// every waiter; a synchronization event releases one waiter and falls back to
// not signalled. Setting an event makes its waiters ready but does not give
// them the processor: the setter runs on until it blocks.
#include "platform/kernel/scheduling/event_check.h"

#include "platform/kernel/checks/lock_order.h"
#include "platform/kernel/scheduling/scheduler.h"

namespace hk::detail {

void require_event(const KEVENT* event, const char* call) {
    if (event == nullptr)
        bug_check(call, "the event is NULL");
    if (!event_initialized(event))
        bug_check(call, "event " + describe_object(event) +
                            " was not initialized with KeInitializeEvent");
}

} // namespace hk::detail

using hk::detail::Thread;

// In the deterministic mode a simulated thread initializes, sets, clears and
// reads an event that nobody waits on without the kernel lock: only the thread
// that holds the run touches an event there, and the count of waiters in its
// header says whether anyone waits. The order of events is the same.
namespace {

bool runs_alone_here() {
    return hk::detail::Scheduler::instance().runs_alone() &&
           hk::detail::current_thread_here() != nullptr;
}

} // namespace

extern "C" VOID IMPORT_NTAPI KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
    // Initializing touches only the caller's record, so any thread may do it, but
    // not under threads that still wait on the event. A record that was never
    // initialized says nothing about its waiters: only the queue can tell.
    if (!runs_alone_here() || !hk::detail::event_initialized(Event) ||
        hk::detail::event_has_waiters(Event)) {
        auto& scheduler = hk::detail::Scheduler::instance();
        auto lk = scheduler.lock();
        if (scheduler.has_waiters(Event))
            hk::bug_check("KeInitializeEvent",
                          "event " + hk::describe_object(Event) +
                              " is initialized again while threads wait on it");
    }
    Event->Header.Type = static_cast<UCHAR>(Type);
    Event->Header.Signalling = 0;
    Event->Header.Size = sizeof(KEVENT) / sizeof(LONG);
    Event->Header.Inserted = hk::detail::kEventInitializedMark;
    Event->Header.SignalState = State ? 1 : 0;
    InitializeListHead(&Event->Header.WaitListHead);
}

extern "C" LONG IMPORT_NTAPI KeSetEvent(PRKEVENT Event, KPRIORITY Increment, BOOLEAN Wait) {
    const char* call = "KeSetEvent";
    Thread* self = hk::detail::require_current(call);
    if (self->irql > DISPATCH_LEVEL)
        hk::bug_check(call,
                      "called at " + hk::detail::irql_name(self->irql) + ", above DISPATCH_LEVEL");
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.deferred_lock();
    if (!scheduler.runs_alone())
        lk.lock();
    hk::detail::require_event(Event, call);
    const LONG previous = Event->Header.SignalState;
    if (!hk::detail::event_has_waiters(Event)) {
        Event->Header.SignalState = 1;
        return previous;
    }
    if (!lk.owns_lock())
        lk.lock();
    if (Event->Header.Type == NotificationEvent) {
        Event->Header.SignalState = 1;
        scheduler.wake_every_waiter(Event);
        hk::detail::uncount_event_waiter(Event, true);
    } else if (Thread* waiter = scheduler.pop_waiter(Event)) {
        // The released waiter consumes the signal.
        hk::detail::uncount_event_waiter(Event, !scheduler.has_waiters(Event));
        scheduler.wake(waiter);
    } else {
        Event->Header.SignalState = 1;
    }
    return previous;
}

extern "C" VOID NTAPI KeClearEvent(PRKEVENT Event) {
    const char* call = "KeClearEvent";
    hk::detail::require_current(call);
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.deferred_lock();
    if (!scheduler.runs_alone())
        lk.lock();
    hk::detail::require_event(Event, call);
    Event->Header.SignalState = 0;
}

extern "C" LONG NTAPI KeReadStateEvent(PRKEVENT Event) {
    const char* call = "KeReadStateEvent";
    hk::detail::require_current(call);
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.deferred_lock();
    if (!scheduler.runs_alone())
        lk.lock();
    hk::detail::require_event(Event, call);
    return Event->Header.SignalState;
}
