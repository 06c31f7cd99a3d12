// The library's only ways to the chip and the clock: register reads and
// writes, the millisecond delay, the priority window of the timed writes, the
// lock hooks and the status queries. Callable at PASSIVE_LEVEL or, under the
// library mutex, at APC_LEVEL.
#pragma once

#include "demod/nxt_context.h"

#define NXT_I2C_ADDRESS 0x14
#define NXT_WRITE_BYTES_MAX 12
#define NXT_RAISED_PRIORITY LOW_REALTIME_PRIORITY

BOOLEAN NxtReadReg(TunerDeviceExtension* ext, UCHAR address, UCHAR reg, UCHAR count, PUCHAR buffer);
BOOLEAN NxtWriteReg(TunerDeviceExtension* ext, UCHAR address, UCHAR reg, UCHAR count,
                    PUCHAR buffer);
// Writes count bytes, given as separate arguments, to reg, reg+1, ... in one
// transfer. A count of 0 still makes the transfer; above 12 nothing is sent.
BOOLEAN NxtWriteRegBytes(TunerDeviceExtension* ext, UCHAR reg, ULONG count, ...);
UCHAR NxtGetI2CAddress(VOID);

VOID NxtDelay(LONG milliseconds);
VOID NxtRaisePriority(VOID);
VOID NxtRestorePriority(VOID);

PVOID NxtAllocLockObject(VOID);
VOID NxtFreeLockObject(PVOID lockObject);
VOID NxtLock(PVOID lockObject);
VOID NxtUnlock(PVOID lockObject);

// NxtIsLocked is declared in nxt_library.h.
LONG NxtGetSignalQuality(TunerDeviceExtension* ext);
ULONG NxtReadErrorCount(TunerDeviceExtension* ext);
UCHAR NxtGetModeBits(TunerDeviceExtension* ext);
