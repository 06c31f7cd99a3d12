// GPIO pins of the card, lent by the capture driver. Every operation opens and
// closes the capture driver's GPIO access around its own work; there is no
// lock of ours and no retry.
#pragma once

#include "shared/bus_interfaces.h"

// Asks the capture driver for its GPIO interface; 1 when both operations of
// the record came back filled in.
ULONG GPIOGetInterface(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device);

NTSTATUS NTAPI GPIOIoSynchCompletionRoutine(PDEVICE_OBJECT Device, PIRP Irp, PVOID Context);

// A cookie for the open access, 0 when it was refused.
ULONG GPIOLock(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device);
ULONG GPIOUnLock(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG Cookie);

// Drives the pins selected by Mask to their bits in Value; 1 on success.
ULONG GPIOWrite(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG Value, ULONG Mask);

// Reads the pins selected by *Mask into *Value; 1 on success.
ULONG GPIORead(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device, PULONG Value, PULONG Mask);

VOID WaitMilliseconds(LONG Milliseconds);
