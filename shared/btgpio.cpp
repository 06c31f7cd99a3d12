// GPIO access through the capture driver's GPIO interface. Each write or read
// runs inside one open and close of the capture driver's GPIO access, under a
// single cookie; a refused open fails the operation at once.
#include "shared/btgpio.h"

#include "shared/bus_access_print.h"
#include "shared/bus_interface_query.h"

#if defined(BUS_ACCESS_VANDIK)
// The crossbar image's own switches; its delay failure follows its convention.
extern "C" LONG DebugLevel;
extern "C" LONG BreakOnError;
#endif

ULONG GPIOGetInterface(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device) {
    static const BUS_QUERY_MESSAGES messages = {"GPIOGetInterface(): can not allocate IRP",
                                                "GPIOGetInterface(): can not allocate NextStack"};
    if (!QueryBusInterface(Device, &GUID_GPIO_INTERFACE, &Interface->Header,
                           (USHORT)sizeof(GPIOInterfaceRecord), GPIOIoSynchCompletionRoutine,
                           &messages))
        return 0;
    // The answer is judged by the record alone: the capture driver's status
    // says nothing we rely on.
    return (Interface->gpioOpen != NULL && Interface->gpioAccess != NULL) ? 1 : 0;
}

_IRQL_requires_max_(DISPATCH_LEVEL) NTSTATUS NTAPI
    GPIOIoSynchCompletionRoutine(PDEVICE_OBJECT Device, PIRP Irp, PVOID Context) {
    return SignalQueryCompletion(Context);
}

// A record that came back empty is never called through.
static BOOLEAN GPIOInterfaceFilled(PGPIOInterfaceRecord Interface) {
    return (BOOLEAN)(Interface->gpioOpen != NULL && Interface->gpioAccess != NULL);
}

ULONG GPIOLock(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device) {
    if (!GPIOInterfaceFilled(Interface)) {
        BusPrint("gpioOpen() failed\n");
        return 0;
    }
    GPIOAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));
    block.Status = 0;
    if (Interface->gpioOpen(Device, 1, &block) != 0) {
        BusPrint("gpioOpen() failed\n");
        return 0;
    }
    if (block.Status != 0) {
        BusPrint("GPIOLock() Status = %x", block.Status);
        return 0;
    }
    if (block.Cookie == 0) {
        // A granted claim that no later access could name: give it back, so
        // that the capture driver's GPIO block is not left held, and refuse.
        BusPrint("GPIOLock() failed Cookie = 0\n");
        GPIOUnLock(Interface, Device, 0);
        return 0;
    }
    return block.Cookie;
}

ULONG GPIOUnLock(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG Cookie) {
    if (!GPIOInterfaceFilled(Interface)) {
        BusPrint("gpioOpen() failed\n");
        return 0;
    }
    GPIOAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));
    block.Cookie = Cookie;
    block.Status = 0;
    if (Interface->gpioOpen(Device, 0, &block) != 0) {
        BusPrint("gpioOpen() failed\n");
        return 0;
    }
    if (block.Status != 0) {
        BusPrint("GPIOUnLock() Status = %x", block.Status);
        return 0;
    }
    return 1;
}

static ULONG GPIOOpenPins(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device,
                          PGPIOAccessBlock Block, ULONG Cookie, PULONG Mask) {
    Block->Command = GPIO_COMMAND_OPEN_PINS;
    Block->Cookie = Cookie;
    Block->Status = 0;
    Block->pPinMask = Mask;
    return Interface->gpioAccess(Device, Block);
}

static ULONG GPIOWritePins(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device,
                           PGPIOAccessBlock Block, ULONG Cookie, PULONG Mask, PULONG Value) {
    Block->Command = GPIO_COMMAND_WRITE;
    Block->Cookie = Cookie;
    Block->Status = 0;
    Block->pPinMask = Mask;
    Block->pValue = Value;
    return Interface->gpioAccess(Device, Block);
}

ULONG GPIOWrite(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device, ULONG Value, ULONG Mask) {
    GPIOAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));

    ULONG cookie = GPIOLock(Interface, Device);
    if (cookie == 0) {
        BusPrint("GPIOWrite() failed to lock gpio");
        return 0;
    }

    ULONG result = 0;
    if (GPIOOpenPins(Interface, Device, &block, cookie, &Mask) != 0) {
        BusPrint("GPIOWrite() failed to open pins\n");
    } else if (GPIOWritePins(Interface, Device, &block, cookie, &Mask, &Value) != 0) {
        BusPrint("GPIOWrite() failed to write data\n");
    } else {
        result = 1;
    }

    if (GPIOUnLock(Interface, Device, cookie) == 0)
        BusPrint("GPIOUnLock failed");
    return result;
}

ULONG GPIORead(PGPIOInterfaceRecord Interface, PDEVICE_OBJECT Device, PULONG Value, PULONG Mask) {
    GPIOAccessBlock block;
    RtlZeroMemory(&block, sizeof(block));

    ULONG cookie = GPIOLock(Interface, Device);
    if (cookie == 0) {
        BusPrint("GPIORead() failed to lock gpio");
        return 0;
    }

    // Reading needs no opened pins.
    ULONG result = 0;
    block.Command = GPIO_COMMAND_READ;
    block.Cookie = cookie;
    block.Status = 0;
    block.pPinMask = Mask;
    block.pValue = Value;
    if (Interface->gpioAccess(Device, &block) != 0)
        BusPrint("GPIORead() bResult = %x", result);
    else
        result = 1;

    if (GPIOUnLock(Interface, Device, cookie) == 0)
        BusPrint("GPIOUnLock failed");
    return result;
}

static VOID ReportEarlyWakeUp() {
#if defined(BUS_ACCESS_PLIMTOR)
    BusPrint("KeDelayExecutionThread terminated early!");
#else
    if (DebugLevel >= 0) {
        DbgPrint("morvid (error): ");
        DbgPrint("KeDelayExecutionThread terminated early!");
        if (BreakOnError)
            DbgBreakPoint();
    }
#endif
}

VOID WaitMilliseconds(LONG Milliseconds) {
    LARGE_INTEGER interval;
    interval.QuadPart = (LONGLONG)Milliseconds * -10000;
    if (KeDelayExecutionThread(KernelMode, FALSE, &interval) != STATUS_SUCCESS)
        ReportEarlyWakeUp();
}
