// A kernel call that is not in the list of what the drivers may import.
#include "platform/include/nt_kernel.h"

extern "C" VOID NTAPI KeBugCheckEx(ULONG Code, ULONG_PTR P1, ULONG_PTR P2, ULONG_PTR P3,
                                   ULONG_PTR P4);

extern "C" VOID SelftestStop() {
    KeBugCheckEx(0xDEAD, 0, 0, 0, 0);
}
