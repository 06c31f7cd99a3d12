// The IRQL and spin lock calls of our declarations, for x64 images. On x64
// the platform has no exported KfRaiseIrql/KfLowerIrql/KfAcquireSpinLock/
// KfReleaseSpinLock/KeInitializeSpinLock for drivers to import: the IRQL is
// the processor's task priority register CR8, read and written inline, and a
// spin lock is taken with KeAcquireSpinLockRaiseToDpc. The drivers keep
// calling the names they use on every target; these definitions, linked into
// each x64 image, carry them out the x64 way.
#include "platform/include/nt_kernel.h"

#if !defined(_WIN64)
#error "x64_irql_spinlock.cpp belongs to the x64 images only"
#endif

// KeReleaseSpinLock is also the name of our inline wrapper, so the export is
// declared under another C++ name bound to the export's symbol.
extern "C" {
KIRQL NTAPI KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK SpinLock);
VOID NTAPI ExportedKeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) asm("KeReleaseSpinLock");
}

namespace {

inline KIRQL ReadTaskPriority() {
    ULONG_PTR value;
    asm volatile("mov %%cr8, %0" : "=r"(value));
    return (KIRQL)value;
}

inline VOID WriteTaskPriority(KIRQL irql) {
    // "memory": no access may move across an IRQL change.
    asm volatile("mov %0, %%cr8" : : "r"((ULONG_PTR)irql) : "memory");
}

} // namespace

extern "C" {

KIRQL NTAPI KeGetCurrentIrql(VOID) {
    return ReadTaskPriority();
}

KIRQL FASTCALL KfRaiseIrql(KIRQL NewIrql) {
    const KIRQL old = ReadTaskPriority();
    WriteTaskPriority(NewIrql);
    return old;
}

VOID FASTCALL KfLowerIrql(KIRQL NewIrql) {
    WriteTaskPriority(NewIrql);
}

VOID NTAPI KeInitializeSpinLock(PKSPIN_LOCK SpinLock) {
    *SpinLock = 0;
}

KIRQL FASTCALL KfAcquireSpinLock(PKSPIN_LOCK SpinLock) {
    return KeAcquireSpinLockRaiseToDpc(SpinLock);
}

VOID FASTCALL KfReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    ExportedKeReleaseSpinLock(SpinLock, NewIrql);
}

} // extern "C"
