// I2C access through the capture driver's I2C interface. One attempt of one
// transfer holds I2CBusMutex from its claim of the bus to its release, so the
// transfers of this image (request handlers and the demodulator's tracking
// thread alike) never interleave their bytes. Other clients of the capture
// driver are kept apart only by its i2cOpen: a refused claim costs an attempt.
#include "shared/bti2c.h"

#include "shared/bus_access_print.h"
#include "shared/bus_interface_query.h"

extern "C" {
FAST_MUTEX I2CBusMutex;
ULONG I2CBusMutexReady;
}

#define I2C_READ_ADDRESS(address) ((UCHAR)((address) | 0x01))

ULONG I2CGetInterface(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device) {
    PAGED_CODE();
    // Plain flag: the first device initialization of the image comes before
    // any transfer can run.
    if (!I2CBusMutexReady) {
        ExInitializeFastMutex(&I2CBusMutex);
        I2CBusMutexReady = 1;
    }
    static const BUS_QUERY_MESSAGES messages = {"I2CGetInterface(): can not allocate IRP",
                                                "I2CGetInterface(): can not allocate NextStack"};
    if (!QueryBusInterface(Device, &GUID_I2C_INTERFACE, &Interface->Header,
                           (USHORT)sizeof(I2CInterfaceRecord), I2CIoSynchCompletionRoutine,
                           &messages))
        return 0;
    return (Interface->i2cOpen != NULL && Interface->i2cAccess != NULL) ? 1 : 0;
}

_IRQL_requires_max_(DISPATCH_LEVEL) NTSTATUS NTAPI
    I2CIoSynchCompletionRoutine(PDEVICE_OBJECT Device, PIRP Irp, PVOID Context) {
    return SignalQueryCompletion(Context);
}

// ---------------------------------------------------------------- claim and release

// A record that came back empty is never called through; and without a filled
// record I2CBusMutex may never have been created, so it is not touched either.
static BOOLEAN I2CInterfaceFilled(PI2CInterfaceRecord Interface) {
    return (BOOLEAN)(Interface->i2cOpen != NULL && Interface->i2cAccess != NULL);
}

ULONG I2CLock(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG ClockRate) {
    if (!I2CInterfaceFilled(Interface)) {
        BusPrint("i2cOpen() failed\n");
        return 0;
    }

    ExAcquireFastMutex(&I2CBusMutex);

    I2CAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));
    block.Status = 0;
    block.ClockRate = ClockRate;
    ULONG result = Interface->i2cOpen(Device, 1, &block);
    if (result != 0) {
        BusPrint("i2cOpen() failed\n");
        ExReleaseFastMutex(&I2CBusMutex);
        return 0;
    }
    if (block.Status != 0) {
        BusPrint("I2CLock() failed Status = %x\n", block.Status);
        ExReleaseFastMutex(&I2CBusMutex);
        return 0;
    }
    if (block.Cookie == 0) {
        // A granted claim that no later access could name: give it back (which
        // also releases the mutex) and count the attempt as refused.
        BusPrint("I2CLock() failed Cookie = 0\n");
        I2CUnLock(Interface, Device, 0);
        return 0;
    }
    return block.Cookie;
}

ULONG I2CUnLock(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG Cookie) {
    I2CAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));
    block.Cookie = Cookie;
    block.Status = 0;
    // The release always names the standard clock, whatever the transfer used.
    block.ClockRate = I2C_CLOCK_STANDARD;

    ULONG unlocked = 0;
    ULONG result = Interface->i2cOpen(Device, 0, &block);
    if (result != 0)
        BusPrint("i2cOpen() failed\n");
    else if (block.Status != 0)
        BusPrint("I2CUnLock() Status = %x", block.Status);
    else
        unlocked = 1;

    ExReleaseFastMutex(&I2CBusMutex);
    return unlocked;
}

// ---------------------------------------------------------------- transfers

// Only the low byte of the Data word carries the byte; the rest stays as the
// last access left it.
static VOID SetDataByte(PI2CAccessBlock Block, UCHAR Byte) {
    Block->Data = (Block->Data & ~(ULONG)0xFF) | Byte;
}

static VOID PrepareRegisterAccess(PI2CAccessBlock Block, ULONG Command, ULONG Cookie, UCHAR Byte,
                                  ULONG Flags) {
    RtlZeroMemory(Block, sizeof(*Block));
    Block->Command = Command;
    Block->Cookie = Cookie;
    SetDataByte(Block, Byte);
    Block->Flags = Flags;
    Block->Status = 0;
    Block->ClockRate = I2C_CLOCK_FAST;
}

static ULONG LastByteFlags(LONG Index, LONG Count) {
    return (Index == Count - 1) ? (I2C_FLAGS_ACK | I2C_FLAGS_STOP) : I2C_FLAGS_ACK;
}

static BOOLEAN I2CReadAttempt(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device,
                              PI2CAccessBlock Block, ULONG Cookie, UCHAR Address, PUCHAR Byte,
                              ULONG ClockRate) {
    Block->Command = I2C_COMMAND_WRITE;
    Block->Cookie = Cookie;
    SetDataByte(Block, I2C_READ_ADDRESS(Address));
    Block->Flags = I2C_FLAGS_START;
    Block->Status = 0;
    Block->ClockRate = ClockRate;
    if (Interface->i2cAccess(Device, Block) != 0) {
        BusPrint("I2CRead() write i2cAccess failed\n");
        return FALSE;
    }

    Block->Command = I2C_COMMAND_READ;
    Block->Flags = I2C_FLAGS_STOP;
    ULONG result = Interface->i2cAccess(Device, Block);
    if (result != 0) {
        BusPrint("I2CRead() read i2cAccess failed bResult = %x\n", result);
        return FALSE;
    }
    *Byte = (UCHAR)Block->Data;
    return TRUE;
}

ULONG I2CRead(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address, PUCHAR Byte,
              ULONG ClockRate) {
    PAGED_CODE();
    I2CAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));
    for (int attempt = 0; attempt < I2C_TRANSFER_ATTEMPTS; ++attempt) {
        ULONG cookie = I2CLock(Interface, Device, ClockRate);
        if (cookie == 0) {
            BusPrint("I2CRead() failed to lock i2c\n");
            continue;
        }
        BOOLEAN done = I2CReadAttempt(Interface, Device, &block, cookie, Address, Byte, ClockRate);
        I2CUnLock(Interface, Device, cookie);
        if (done)
            return 1;
    }
    return 0;
}

static BOOLEAN I2CWriteAttempt(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device,
                               PI2CAccessBlock Block, ULONG Cookie, UCHAR Address, PUCHAR Bytes,
                               LONG Count, ULONG ClockRate) {
    Block->Command = I2C_COMMAND_WRITE;
    Block->Cookie = Cookie;
    SetDataByte(Block, Address);
    Block->Flags = I2C_FLAGS_START | I2C_FLAGS_ACK;
    Block->Status = 0;
    Block->ClockRate = ClockRate;
    ULONG result = Interface->i2cAccess(Device, Block);
    if (result != 0) {
        BusPrint("I2CWrite() first write access failed bResult = %x\n", result);
        return FALSE;
    }

    for (LONG i = 0; i < Count; ++i) {
        SetDataByte(Block, Bytes[i]);
        Block->Flags = LastByteFlags(i, Count);
        result = Interface->i2cAccess(Device, Block);
        if (result != 0) {
            BusPrint("I2CWrite() followon write failed bResult = %x\n", result);
            return FALSE;
        }
    }
    return TRUE;
}

ULONG I2CWrite(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address, PUCHAR Bytes,
               LONG Count, ULONG ClockRate) {
    PAGED_CODE();
    I2CAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));
    for (int attempt = 0; attempt < I2C_TRANSFER_ATTEMPTS; ++attempt) {
        ULONG cookie = I2CLock(Interface, Device, ClockRate);
        if (cookie == 0) {
            BusPrint("I2CWrite() failed to lock i2c\n");
            continue;
        }
        BOOLEAN done =
            I2CWriteAttempt(Interface, Device, &block, cookie, Address, Bytes, Count, ClockRate);
        I2CUnLock(Interface, Device, cookie);
        if (done)
            return 1;
    }
    return 0;
}

static BOOLEAN I2CWriteRegisterAttempt(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device,
                                       ULONG Cookie, UCHAR Address, UCHAR Register, PUCHAR Bytes,
                                       LONG Count) {
    I2CAccessBlock block;
    PrepareRegisterAccess(&block, I2C_COMMAND_WRITE, Cookie, Address, I2C_FLAGS_ACK);
    ULONG result = Interface->i2cAccess(Device, &block);
    if (result != 0) {
        BusPrint("I2CWriteRegister() first write failed bResult = %x\n", result);
        return FALSE;
    }

    PrepareRegisterAccess(&block, I2C_COMMAND_WRITE, Cookie, Register, I2C_FLAGS_ACK);
    result = Interface->i2cAccess(Device, &block);
    if (result != 0) {
        BusPrint("I2CWriteRegister() second write failed bResult = %x\n", result);
        return FALSE;
    }

    for (LONG i = 0; i < Count; ++i) {
        PrepareRegisterAccess(&block, I2C_COMMAND_WRITE, Cookie, Bytes[i], LastByteFlags(i, Count));
        result = Interface->i2cAccess(Device, &block);
        if (result != 0) {
            BusPrint("I2CWriteRegister() followon write failed bResult = %x\n", result);
            return FALSE;
        }
    }
    return TRUE;
}

ULONG I2CWriteRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address,
                       UCHAR Register, PUCHAR Bytes, LONG Count) {
    PAGED_CODE();
    for (int attempt = 0; attempt < I2C_TRANSFER_ATTEMPTS; ++attempt) {
        ULONG cookie = I2CLock(Interface, Device, I2C_CLOCK_FAST);
        if (cookie == 0) {
            BusPrint("I2CWriteRegister() failed to lock i2c\n");
            continue;
        }
        BOOLEAN done =
            I2CWriteRegisterAttempt(Interface, Device, cookie, Address, Register, Bytes, Count);
        I2CUnLock(Interface, Device, cookie);
        if (done)
            return 1;
    }
    return 0;
}

// One register is one transaction: address, register number and stop, then the
// reading address and one byte with neither acknowledge nor stop.
static BOOLEAN I2CReadOneRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device,
                                  ULONG Cookie, UCHAR Address, UCHAR Register, PUCHAR Byte) {
    I2CAccessBlock block;
    PrepareRegisterAccess(&block, I2C_COMMAND_WRITE, Cookie, Address, I2C_FLAGS_ACK);
    ULONG result = Interface->i2cAccess(Device, &block);
    if (result != 0) {
        BusPrint("I2CReadRegister() access failed bResult = %x\n", result);
        return FALSE;
    }

    PrepareRegisterAccess(&block, I2C_COMMAND_WRITE, Cookie, Register,
                          I2C_FLAGS_ACK | I2C_FLAGS_STOP);
    result = Interface->i2cAccess(Device, &block);
    if (result != 0) {
        BusPrint("I2CReadRegister() write1 failed bResult = %x\n", result);
        return FALSE;
    }

    PrepareRegisterAccess(&block, I2C_COMMAND_WRITE, Cookie, I2C_READ_ADDRESS(Address),
                          I2C_FLAGS_ACK);
    result = Interface->i2cAccess(Device, &block);
    if (result != 0) {
        BusPrint("I2CReadRegister() write2 failed bResult = %x\n", result);
        return FALSE;
    }

    RtlZeroMemory(&block, sizeof(block));
    block.Command = I2C_COMMAND_READ;
    block.Cookie = Cookie;
    block.ClockRate = I2C_CLOCK_FAST;
    result = Interface->i2cAccess(Device, &block);
    if (result != 0) {
        BusPrint("I2CReadRegister() read failed bResult = %x\n", result);
        return FALSE;
    }
    *Byte = (UCHAR)block.Data;
    return TRUE;
}

static BOOLEAN I2CReadRegisterAttempt(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device,
                                      ULONG Cookie, UCHAR Address, UCHAR FirstRegister,
                                      PUCHAR Bytes, LONG Count) {
    for (LONG i = 0; i < Count; ++i) {
        UCHAR reg = (UCHAR)((FirstRegister + i) & 0xFF);
        if (!I2CReadOneRegister(Interface, Device, Cookie, Address, reg, &Bytes[i]))
            return FALSE;
    }
    return TRUE;
}

ULONG I2CReadRegister(PI2CInterfaceRecord Interface, PDEVICE_OBJECT Device, UCHAR Address,
                      UCHAR FirstRegister, PUCHAR Bytes, LONG Count) {
    PAGED_CODE();
    for (int attempt = 0; attempt < I2C_TRANSFER_ATTEMPTS; ++attempt) {
        ULONG cookie = I2CLock(Interface, Device, I2C_CLOCK_FAST);
        if (cookie == 0) {
            BusPrint("I2CReadRegister() failed to lock i2c\n");
            continue;
        }
        BOOLEAN done =
            I2CReadRegisterAttempt(Interface, Device, cookie, Address, FirstRegister, Bytes, Count);
        I2CUnLock(Interface, Device, cookie);
        if (done)
            return 1;
    }
    return 0;
}
