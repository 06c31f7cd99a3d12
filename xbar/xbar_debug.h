// Diagnostics of the crossbar driver. Each message goes out as two DbgPrint
// calls, the prefix and then the body. Errors print at DebugLevel 0 and up,
// warnings at 1 and up, trace lines at 2 and up; a printed error is followed by
// a break into the debugger when BreakOnError is set. With the initial values
// the driver is silent.
#pragma once

#include "platform/include/nt_kernel.h"

// Driver-wide switches under their plain names, so that a debugger (or the
// loader, before DriverEntry) can set them. The bus-access library's delay
// reads them too.
extern "C" LONG DebugLevel;
extern "C" LONG BreakOnError;

#define XBAR_LEVEL_ERROR 0
#define XBAR_LEVEL_WARNING 1
#define XBAR_LEVEL_TRACE 2

#define XBAR_PREFIX "morvid: "
#define XBAR_ERROR_PREFIX "morvid (error): "

#define XBAR_PRINT_AT(level, prefix, ...)                                                          \
    do {                                                                                           \
        if (DebugLevel >= (level)) {                                                               \
            DbgPrint(prefix);                                                                      \
            DbgPrint(__VA_ARGS__);                                                                 \
        }                                                                                          \
    } while (0)

#define XBAR_TRACE(...) XBAR_PRINT_AT(XBAR_LEVEL_TRACE, XBAR_PREFIX, __VA_ARGS__)
#define XBAR_WARNING(...) XBAR_PRINT_AT(XBAR_LEVEL_WARNING, XBAR_PREFIX, __VA_ARGS__)

#define XBAR_ERROR(...)                                                                            \
    do {                                                                                           \
        if (DebugLevel >= XBAR_LEVEL_ERROR) {                                                      \
            DbgPrint(XBAR_ERROR_PREFIX);                                                           \
            DbgPrint(__VA_ARGS__);                                                                 \
            if (BreakOnError)                                                                      \
                DbgBreakPoint();                                                                   \
        }                                                                                          \
    } while (0)

// An error that cannot happen unless the driver itself is wrong: it stops in
// the debugger whatever BreakOnError says, and once only.
#define XBAR_ERROR_AND_BREAK(...)                                                                  \
    do {                                                                                           \
        XBAR_PRINT_AT(XBAR_LEVEL_ERROR, XBAR_ERROR_PREFIX, __VA_ARGS__);                           \
        DbgBreakPoint();                                                                           \
    } while (0)

// Reports a failed assertion of the main source to the class driver.
VOID XBarAssertFailed(ULONG Line, PCSTR Text, ULONG Value);
