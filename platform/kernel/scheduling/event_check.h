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

// Stops the run when `event` was not initialized.
void require_event(const KEVENT* event, const char* call);

} // namespace hk::detail
