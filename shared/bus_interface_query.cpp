// The capture driver lends its bus interfaces only through a Plug and Play
// query-interface request sent down our own device stack. The request is ours:
// we allocate it, the completion routine hands it back to us, and we free it.
#include "shared/bus_interface_query.h"

#include "shared/bus_access_print.h"
#include "shared/bus_interfaces.h"

static VOID FillQueryInterfaceLocation(PIRP Irp, const GUID* InterfaceType, PINTERFACE Record,
                                       USHORT InterfaceSize) {
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(Irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = InterfaceType;
    next->Parameters.QueryInterface.Size = InterfaceSize;
    next->Parameters.QueryInterface.Version = BUS_INTERFACE_VERSION;
    next->Parameters.QueryInterface.Interface = Record;
    next->Parameters.QueryInterface.InterfaceSpecificData = NULL;
}

// A freshly allocated IRP stands one past its last stack location; there is a
// location for the driver below only when the stack holds at least one.
static BOOLEAN HasNextStackLocation(PIRP Irp) {
    return (BOOLEAN)(Irp->CurrentLocation > 1);
}

BOOLEAN QueryBusInterface(PDEVICE_OBJECT Device, const GUID* InterfaceType, PINTERFACE Record,
                          USHORT InterfaceSize, PIO_COMPLETION_ROUTINE CompletionRoutine,
                          const BUS_QUERY_MESSAGES* Messages) {
    PAGED_CODE();
    PIRP irp = IoAllocateIrp(Device->StackSize, FALSE);
    if (irp == NULL) {
        BusPrint(Messages->NoIrp);
        BusBreakIfDebugger();
        return FALSE;
    }
    if (!HasNextStackLocation(irp)) {
        BusPrint(Messages->NoNextStack);
        BusBreakIfDebugger();
        IoFreeIrp(irp);
        return FALSE;
    }

    KEVENT answered;
    KeInitializeEvent(&answered, NotificationEvent, FALSE);
    FillQueryInterfaceLocation(irp, InterfaceType, Record, InterfaceSize);
    // Left in place when no driver below knows the interface.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoSetCompletionRoutine(irp, CompletionRoutine, &answered, TRUE, TRUE, TRUE);

    if (IoCallDriver(Device, irp) == STATUS_PENDING) {
        NTSTATUS waited = KeWaitForSingleObject(&answered, Executive, KernelMode, FALSE, NULL);
        if (waited != STATUS_SUCCESS)
            BusPrint("KeWaitForSingleOnject failed");
    }

    IoFreeIrp(irp);
    return TRUE;
}

NTSTATUS SignalQueryCompletion(PVOID Context) {
    PKEVENT answered = (PKEVENT)Context;
    if (KeSetEvent(answered, IO_NO_INCREMENT, FALSE) != 0)
        BusPrint("KeSetEvent on already-signaled event %lp", answered);
    return STATUS_MORE_PROCESSING_REQUIRED;
}
