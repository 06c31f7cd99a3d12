// bTrackingRunning and bStopTracking are shared by the request path and the
// tracking thread without a lock. Each is one aligned 32-bit word, read and
// written whole; the release store and acquire load also carry what the
// writer did before (the thread's last bus transfer before it clears
// bTrackingRunning, the request path's preparations before it clears
// bStopTracking) over to the reader.
#pragma once

#include "platform/include/nt_types.h"

inline ULONG TrackingFlagRead(const ULONG* Flag) {
    return __atomic_load_n(Flag, __ATOMIC_ACQUIRE);
}

inline VOID TrackingFlagWrite(ULONG* Flag, ULONG Value) {
    __atomic_store_n(Flag, Value, __ATOMIC_RELEASE);
}
