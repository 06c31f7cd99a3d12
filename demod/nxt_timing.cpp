// Delays and the priority window of the timed register writes.
#include "demod/nxt_primitives.h"

// The library mutex holds the tracking thread at APC_LEVEL for the whole of an
// operation; each wait is taken at PASSIVE_LEVEL and the level restored after.
// That lowers the IRQL under a held fast mutex, which the real platform does
// not tolerate: a fast mutex keeps its owner at APC_LEVEL so that no APC runs
// on the thread while it holds the mutex, and one delivered during the wait
// could run code that wants the same mutex. The host kernel lets it pass, as
// nothing there queues APCs to driver threads; on the platform the wait belongs
// at APC_LEVEL, where KeDelayExecutionThread is allowed too.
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
