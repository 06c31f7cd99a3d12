// StreamClassDebugAssert: a minidriver's assertion goes to the debugger's log
// as an assertion record. With a debugger attached the log's debugger takes
// the stop as at a break; without one the run goes on.
#include "platform/include/stream_class.h"
#include "platform/kernel/debug/debug_log.h"

extern "C" VOID STREAMAPI StreamClassDebugAssert(PCHAR File, ULONG Line, PCHAR AssertText,
                                                 ULONG AssertValue) {
    hk::record_debug_assert(File != nullptr ? File : "", Line,
                            AssertText != nullptr ? AssertText : "", AssertValue,
                            __builtin_return_address(0));
}
