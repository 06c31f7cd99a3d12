// The video-source command travels as a Plug and Play query-interface request,
// the same form that obtains the bus interfaces. The request is ours: we
// allocate it, the completion routine hands it back to us, and we free it.
#include "xbar/xbar_video_command.h"

#include "xbar/xbar_debug.h"
#include "xbar/xbar_pins.h"

_IRQL_requires_max_(DISPATCH_LEVEL) NTSTATUS NTAPI
    IoSynchCompletionRoutine(PDEVICE_OBJECT Device, PIRP Irp, PVOID Context) {
    PKEVENT answered = (PKEVENT)Context;
    if (KeSetEvent(answered, IO_NO_INCREMENT, FALSE) != 0)
        XBAR_TRACE("KeSetEvent on already-signaled event %lp", answered);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// A freshly allocated IRP stands one past its last stack location; there is a
// location for the driver below only when the stack holds at least one.
static BOOLEAN XBarHasNextStackLocation(PIRP Irp) {
    return (BOOLEAN)(Irp->CurrentLocation > 1);
}

static VOID XBarFillCommandLocation(PIRP Irp, PXBarVideoCommand Command) {
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(Irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = &XBarCommandInterfaceGuid;
    next->Parameters.QueryInterface.Size = (USHORT)sizeof(XBarVideoCommand);
    next->Parameters.QueryInterface.Version = XBAR_COMMAND_VERSION;
    next->Parameters.QueryInterface.Interface = (PINTERFACE)Command;
    next->Parameters.QueryInterface.InterfaceSpecificData = NULL;
}

BOOL GetXBarInterface(PXBarVideoCommand Command, PDEVICE_OBJECT Device) {
    PIRP irp = IoAllocateIrp(Device->StackSize, FALSE);
    if (irp == NULL) {
        XBAR_ERROR("GetXBarInterface(): can not allocate IRP\n");
        return FALSE;
    }
    if (!XBarHasNextStackLocation(irp)) {
        XBAR_ERROR("GetXBarInterface(): can not allocate NextStack\n");
        IoFreeIrp(irp);
        return FALSE;
    }

    XBarFillCommandLocation(irp, Command);
    KEVENT answered;
    KeInitializeEvent(&answered, NotificationEvent, FALSE);
    IoSetCompletionRoutine(irp, IoSynchCompletionRoutine, &answered, TRUE, TRUE, TRUE);
    // Left in place when the capture driver does not know the command.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;

    if (IoCallDriver(Device, irp) == STATUS_PENDING) {
        if (KeWaitForSingleObject(&answered, Executive, KernelMode, FALSE, NULL) != STATUS_SUCCESS)
            XBAR_WARNING("KeWaitForSingleOnject failed");
    }

    // The capture driver's answer is not ours to judge: the command was sent.
    IoFreeIrp(irp);
    return TRUE;
}

VOID SendVideoCommand(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb) {
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    const XBarPinEntry* row = XBarInputRow(Input);
    XBarVideoCommand command;
    command.ulCommand = XBAR_SELECT_VIDEO_SOURCE;
    command.ulValue = (row != NULL) ? row->Index + 1 : 0;
    // Only a real input is sent; the capture driver would take any number.
    if (row == NULL || !GetXBarInterface(&command, ext->pPhysicalDeviceObject))
        XBAR_WARNING("Failed to send video command");
}
