// Delays and the priority window of the timed register writes.
#include "demod/nxt_primitives.h"

// The library mutex holds the tracking thread at APC_LEVEL for the whole of an
// operation; each wait is taken at PASSIVE_LEVEL and the level restored after.
VOID NxtDelay(LONG milliseconds) {
    KIRQL entryIrql = KeGetCurrentIrql();
    if (entryIrql != PASSIVE_LEVEL)
        KeLowerIrql(PASSIVE_LEVEL);

    LARGE_INTEGER interval;
    interval.QuadPart = -((LONGLONG)milliseconds * 10000);
    KeDelayExecutionThread(KernelMode, FALSE, &interval);

    if (entryIrql != PASSIVE_LEVEL) {
        KIRQL passive;
        KeRaiseIrql(entryIrql, &passive);
    }
}

// Raise and restore come in pairs on the tracking thread, never nested, so one
// saved slot is enough.
VOID NxtRaisePriority(VOID) {
    NxtContext.savedPriority = KeSetPriorityThread(KeGetCurrentThread(), NXT_RAISED_PRIORITY);
}

VOID NxtRestorePriority(VOID) {
    KeSetPriorityThread(KeGetCurrentThread(), NxtContext.savedPriority);
}
