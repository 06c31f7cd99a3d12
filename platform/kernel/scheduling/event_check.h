// Whether an event record was set up by KeInitializeEvent.
#pragma once

#include "platform/include/nt_kernel.h"

namespace hk::detail {

// The mark KeInitializeEvent leaves in the header's Inserted byte.
inline constexpr UCHAR kEventInitializedMark = 0x6B;

inline bool event_initialized(const KEVENT* event) {
    return event->Header.Inserted == kEventInitializedMark &&
           (event->Header.Type == NotificationEvent || event->Header.Type == SynchronizationEvent);
}

// The threads in an event's waiter queue, counted in its header beside the
// scheduler's queue, so that setting or initializing an event nobody waits
// on needs neither the queue nor, in the deterministic mode, the kernel
// lock. From kManyWaiters on only the queue knows the number, and the count
// stays there until the queue is empty. Changed where the queue is: under the
// kernel lock.
inline constexpr UCHAR kManyWaiters = 0xFF;

inline bool event_has_waiters(const KEVENT* event) {
    return event->Header.Signalling != 0;
}

inline void count_event_waiter(KEVENT* event) {
    if (event->Header.Signalling != kManyWaiters)
        ++event->Header.Signalling;
}

inline void uncount_event_waiter(KEVENT* event, bool queue_empty) {
    if (queue_empty)
        event->Header.Signalling = 0;
    else if (event->Header.Signalling != kManyWaiters)
        --event->Header.Signalling;
}

// Stops the run when `event` was not initialized.
void require_event(const KEVENT* event, const char* call);

} // namespace hk::detail
