// How the bus-access library reports. The same sources are built into the
// tuner image and the crossbar image; a compile definition picks the flavour.
// The tuner build prints every message as it stands, with no prefix and no
// level test, and stops in an attached debugger where a request could not even
// be built. The crossbar build keeps quiet: its callers only look at results.
#pragma once

#include "platform/include/nt_kernel.h"

#if defined(BUS_ACCESS_PLIMTOR) == defined(BUS_ACCESS_VANDIK)
#error "build the bus-access library with exactly one of BUS_ACCESS_PLIMTOR, BUS_ACCESS_VANDIK"
#endif

#if defined(BUS_ACCESS_PLIMTOR)

#define BusPrint(...) DbgPrint(__VA_ARGS__)

inline VOID BusBreakIfDebugger() {
    if (KD_DEBUGGER_ENABLED)
        DbgBreakPoint();
}

#else

// Takes the arguments so that values used only in messages stay "used".
inline VOID BusPrintNothing(PCSTR, ...) {}
#define BusPrint(...) BusPrintNothing(__VA_ARGS__)

inline VOID BusBreakIfDebugger() {}

#endif
