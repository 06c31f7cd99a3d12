// The lock objects and the lock hooks. The hooks bracket every register
// program, the equalizer adjustment and the tap reads; they stay empty because
// the library is serialized by startMutex, and they must stay cheap.
#include "demod/nxt_primitives.h"

#define NXT_LOCK_OBJECT_SIZE 32
#define NXT_POOL_TAG NT_MAKE_TAG('W', 'd', 'm', ' ')

PVOID NxtAllocLockObject(VOID) {
    return ExAllocatePoolWithTag(NonPagedPool, NXT_LOCK_OBJECT_SIZE, NXT_POOL_TAG);
}

VOID NxtFreeLockObject(PVOID lockObject) {
    // The allocation may have failed; there is nothing to give back then.
    if (lockObject != NULL)
        ExFreePool(lockObject);
}

VOID NxtLock(PVOID lockObject) {}

VOID NxtUnlock(PVOID lockObject) {}
