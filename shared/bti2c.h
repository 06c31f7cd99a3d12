// The card's I2C bus, lent by the capture driver. All I2C traffic of one driver
// image is kept apart by I2CBusMutex, held for one attempt of one transfer;
// each transfer is retried as a whole up to I2C_TRANSFER_ATTEMPTS times.
#pragma once

#include "shared/bus_interfaces.h"

#define I2C_TRANSFER_ATTEMPTS 16
#define I2C_CLOCK_STANDARD 100000
#define I2C_CLOCK_FAST 400000

// One per driver image, under these plain names so that a debugger (and the
// loader) can find them. The mutex is the innermost lock of the driver.
extern "C" FAST_MUTEX I2CBusMutex;
extern "C" ULONG I2CBusMutexReady;

// Asks the capture driver for its I2C interface; 1 when both operations of the
// record came back filled in. The first call of the image creates I2CBusMutex.
ULONG I2CGetInterface(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device);

NTSTATUS NTAPI I2CIoSynchCompletionRoutine(PDEVICE_OBJECT Device, PIRP Irp, PVOID Context);

// Claims the bus holding I2CBusMutex; returns the cookie with the mutex still
// held, or 0 with the mutex released.
ULONG I2CLock(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG ClockRate);

// Gives the claim back and releases I2CBusMutex in every case.
ULONG I2CUnLock(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG Cookie);

ULONG I2CRead(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address, PUCHAR Byte,
              ULONG ClockRate = I2C_CLOCK_STANDARD);
ULONG I2CWrite(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address, PUCHAR Bytes,
               LONG Count, ULONG ClockRate = I2C_CLOCK_STANDARD);

// Register-addressed transfers, always at 400 kHz.
ULONG I2CWriteRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address,
                       UCHAR Register, PUCHAR Bytes, LONG Count);
ULONG I2CReadRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address,
                      UCHAR FirstRegister, PUCHAR Bytes, LONG Count);
