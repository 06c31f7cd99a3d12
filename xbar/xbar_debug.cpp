// The driver-wide diagnostic switches and the assertion report.
#include "xbar/xbar_debug.h"

#include "platform/include/stream_class.h"

extern "C" {
LONG DebugLevel = -1;
LONG BreakOnError = 1;
}

VOID XBarAssertFailed(ULONG Line, PCSTR Text, ULONG Value) {
    static CHAR source[] = "xbar/xbar";
    StreamClassDebugAssert(source, Line, const_cast<PCHAR>(Text), Value);
}
