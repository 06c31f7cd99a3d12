// Diagnostics of the tuner driver. Each message goes out as two DbgPrint calls,
// the prefix and then the body. Trace and error lines print at DebugLevel 0 and
// up, detail lines at 1 and up; a printed error line is followed by a break
// into the debugger when BreakOnError is set. With the initial values the
// driver is silent.
#pragma once

#include "platform/include/nt_kernel.h"

// Driver-wide switches under their plain names, so that a debugger (or the
// loader, before DriverEntry) can set them.
extern "C" LONG DebugLevel;
extern "C" LONG BreakOnError;

#define TUNER_LEVEL_TRACE 0
#define TUNER_LEVEL_DETAIL 1

#define TUNER_PRINT_AT(level, prefix, ...)                                                         \
    do {                                                                                           \
        if (DebugLevel >= (level)) {                                                               \
            DbgPrint(prefix);                                                                      \
            DbgPrint(__VA_ARGS__);                                                                 \
        }                                                                                          \
    } while (0)

#define TUNER_TRACE(...) TUNER_PRINT_AT(TUNER_LEVEL_TRACE, "plimtor: ", __VA_ARGS__)
#define TUNER_DETAIL(...) TUNER_PRINT_AT(TUNER_LEVEL_DETAIL, "plimtor: ", __VA_ARGS__)

#define TUNER_ERROR(...)                                                                           \
    do {                                                                                           \
        if (DebugLevel >= TUNER_LEVEL_TRACE) {                                                     \
            DbgPrint("plimtor (error): ");                                                         \
            DbgPrint(__VA_ARGS__);                                                                 \
            if (BreakOnError)                                                                      \
                DbgBreakPoint();                                                                   \
        }                                                                                          \
    } while (0)

// Reports a failed assertion of the main source to the class driver.
VOID TunerAssertFailed(ULONG Line, PCSTR Text, ULONG Value);
