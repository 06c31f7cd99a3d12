// vandik, the crossbar driver: a stream-class minidriver with no streams whose
// filter is the crossbar property set and seven pins described by mediums. A
// video route goes to the capture driver as a video-source command; an audio
// route switches the audio hardware through the GPIO and I2C interfaces the
// capture driver lends. The class driver's own synchronization is off:
// requests are serialized here, per device, by a queue.
#include "xbar/xbar.h"

#include "shared/btgpio.h"
#include "shared/bti2c.h"
#include "xbar/xbar_audio.h"
#include "xbar/xbar_debug.h"
#include "xbar/xbar_pins.h"
#include "xbar/xbar_properties.h"
#include "xbar/xbar_routes.h"
#include "xbar/xbar_settings.h"

// ---------------------------------------------------------------- registration

_IRQL_requires_(PASSIVE_LEVEL) extern "C" NTSTATUS NTAPI
    DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    PAGED_CODE();
    XBAR_TRACE("DriverEntry()\n");
    HW_INITIALIZATION_DATA record;
    RtlZeroMemory(&record, sizeof(record));
    record.HwInitializationDataSize = sizeof(record);
    record.HwInterrupt = NULL;
    record.HwReceivePacket = AdapterReceivePacket;
    record.HwCancelPacket = AdapterCancelPacket;
    record.HwRequestTimeoutHandler = AdapterTimeoutPacket;
    record.DeviceExtensionSize = sizeof(XBarDeviceExtension);
    record.PerRequestExtensionSize = sizeof(SRB_EXTENSION);
    record.PerStreamExtensionSize = 0;
    record.FilterInstanceExtensionSize = 0;
    record.BusMasterDMA = FALSE;
    record.Dma24BitAddresses = FALSE;
    record.BufferAlignment = 4;
    record.TurnOffSynchronization = TRUE;
    record.DmaBufferSize = 0;
    record.NumNameExtensions = 0;
    record.NameExtensionArray = NULL;
    return StreamClassRegisterAdapter(DriverObject, RegistryPath, &record);
}

// ---------------------------------------------------------------- dispatch

static VOID XBarCompleteRequest(PHW_STREAM_REQUEST_BLOCK pSrb) {
    StreamClassDeviceNotification(DeviceRequestComplete, pSrb->HwDeviceExtension, pSrb);
}

// Every command writes its own status: a request may come back from the queue
// carrying the one a cancel gave it.
static VOID XBarDispatch(PHW_STREAM_REQUEST_BLOCK pSrb) {
    switch (pSrb->Command) {
    case SRB_GET_STREAM_INFO:
        AdapterGetStreamInfo(pSrb);
        break;
    case SRB_OPEN_STREAM:
        XBAR_TRACE("SRB_OPEN_STREAM: not implemented\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    case SRB_CLOSE_STREAM:
        XBAR_TRACE("SRB_CLOSE_STREAM: not implemented\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    case SRB_OPEN_DEVICE_INSTANCE:
        XBAR_TRACE("SRB_OPEN_DEVICE_INSTANCE: not implemented\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    case SRB_CLOSE_DEVICE_INSTANCE:
        XBAR_TRACE("SRB_CLOSE_DEVICE_INSTANCE: not implemented\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    case SRB_GET_DEVICE_PROPERTY:
        AdapterGetXBarProperty(pSrb);
        break;
    case SRB_SET_DEVICE_PROPERTY:
        AdapterSetXBarProperty(pSrb);
        break;
    case SRB_CHANGE_POWER_STATE:
        AdapterSetPowerState(pSrb);
        break;
    case SRB_UNINITIALIZE_DEVICE:
        HWUnInitialize(pSrb);
        break;
    case SRB_UNKNOWN_DEVICE_COMMAND:
        XBAR_TRACE("SRB_UNKNOWN_DEVICE_COMMAND: not implemented\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    case SRB_PAGING_OUT_DRIVER:
        // Nothing of ours is paged: there is nothing to do, and that is success.
        XBAR_TRACE("SRB_PAGING_OUT_DRIVER: not implemented\n");
        pSrb->Status = STATUS_SUCCESS;
        break;
    case SRB_INITIALIZATION_COMPLETE:
        pSrb->Status = AdapterCompleteInitialization(pSrb);
        break;
    default:
        // SRB_INITIALIZE_DEVICE never gets here: it is processed on arrival.
        XBAR_WARNING("AdapterReceivePacket( <other> 0x%08X )\n", (ULONG)pSrb->Command);
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

static VOID XBarProcess(PHW_STREAM_REQUEST_BLOCK pSrb) {
    // A cancelled request is processed all the same: it was already ours.
    if (pSrb->Status == STATUS_CANCELLED)
        XBarAssertFailed(__LINE__, "pSrb->Status != STATUS_CANCELLED", 0);
    XBarDispatch(pSrb);
    XBarCompleteRequest(pSrb);
}

// The queue exists once the device is initialized. A device whose
// initialization was refused never made it, yet still gets the class
// driver's later requests (its uninitialization): they find it made here.
static VOID XBarEnsureQueue(PXBarDeviceExtension ext) {
    if (ext->SrbQueue.Flink == NULL)
        InitializeListHead(&ext->SrbQueue);
}

// The request block a queue entry belongs to.
static PHW_STREAM_REQUEST_BLOCK XBarQueuedRequest(PLIST_ENTRY Entry) {
    return CONTAINING_RECORD(Entry, SRB_EXTENSION, ListEntry)->pSrb;
}

_IRQL_requires_max_(APC_LEVEL) VOID STREAMAPI AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PAGED_CODE();
    XBAR_TRACE("AdapterReceivePacket()\n");
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    if (ext == NULL || pSrb->SRBExtension == NULL) {
        XBAR_ERROR_AND_BREAK("AdapterReceivePacket(): NULL parameter\n");
        pSrb->Status = STATUS_INVALID_PARAMETER;
        XBarCompleteRequest(pSrb);
        return;
    }

    // The queue does not exist before initialization makes it.
    if (pSrb->Command == SRB_INITIALIZE_DEVICE) {
        HWInitialize(pSrb);
        XBarCompleteRequest(pSrb);
        return;
    }

    PSRB_EXTENSION extension = (PSRB_EXTENSION)pSrb->SRBExtension;
    extension->pSrb = pSrb;
    KIRQL irql;
    KeAcquireSpinLock(&ext->SrbQueueLock, &irql);
    XBarEnsureQueue(ext);
    InsertTailList(&ext->SrbQueue, &extension->ListEntry);
    if (ext->bSrbInProgress) {
        XBAR_TRACE("AdapterReceivePacket(): SRB in progress\n");
        KeReleaseSpinLock(&ext->SrbQueueLock, irql);
        return;
    }

    // This caller drains the queue, the requests appended meanwhile included.
    while (!IsListEmpty(&ext->SrbQueue)) {
        ext->bSrbInProgress = TRUE;
        PLIST_ENTRY entry = RemoveHeadList(&ext->SrbQueue);
        KeReleaseSpinLock(&ext->SrbQueueLock, irql);

        PHW_STREAM_REQUEST_BLOCK next = XBarQueuedRequest(entry);
        XBarProcess(next);

        KeAcquireSpinLock(&ext->SrbQueueLock, &irql);
    }
    ext->bSrbInProgress = FALSE;
    KeReleaseSpinLock(&ext->SrbQueueLock, irql);
}

// The request stays where it is: a queued one is still processed in its turn.
_IRQL_requires_max_(DISPATCH_LEVEL) VOID STREAMAPI
    AdapterCancelPacket(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterCancelPacket()\n");
    pSrb->Status = STATUS_CANCELLED;
}

_IRQL_requires_max_(DISPATCH_LEVEL) VOID STREAMAPI
    AdapterTimeoutPacket(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterTimeoutPacket()\n");
    pSrb->Status = STATUS_SUCCESS;
}

// ---------------------------------------------------------------- initialization

// Settings first (they need nothing else), then the queue, then the bus
// interfaces. A missing interface is reported and the device starts anyway:
// the audio operations refuse to work without it.
static VOID XBarInitializeDevice(PHW_STREAM_REQUEST_BLOCK pSrb, PXBarDeviceExtension ext,
                                 PPORT_CONFIGURATION_INFORMATION config) {
    ReadRegistryValues(pSrb);
    InitializeListHead(&ext->SrbQueue);
    KeInitializeSpinLock(&ext->SrbQueueLock);
    // The stream header alone: the filter has no streams.
    config->StreamDescriptorSize = sizeof(HW_STREAM_HEADER);
    if (!GPIOGetInterface(&ext->GPIOInterface, ext->pPhysicalDeviceObject))
        XBAR_ERROR("GPIOGetInterface failed!");
    if (!I2CGetInterface(&ext->I2CInterface, ext->pPhysicalDeviceObject))
        XBAR_ERROR("I2CGetInterface failed!");
}

VOID HWInitialize(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("HWInitialize()\n");
    PPORT_CONFIGURATION_INFORMATION config = pSrb->CommandData.ConfigInfo;
    PXBarDeviceExtension ext = (PXBarDeviceExtension)config->HwDeviceExtension;
    ext->pPhysicalDeviceObject = config->PhysicalDeviceObject;
    ext->pRealPhysicalDeviceObject = config->RealPhysicalDeviceObject;

    // The crossbar has no registers of its own; a device that offers some is not ours.
    if (config->NumberOfAccessRanges != 0) {
        XBAR_ERROR("illegal NumberOfAccessRanges = %lx\n", config->NumberOfAccessRanges);
        pSrb->Status = STATUS_NO_SUCH_DEVICE;
        return;
    }
    XBarInitializeDevice(pSrb, ext, config);
    pSrb->Status = STATUS_SUCCESS;
}

NTSTATUS AdapterCompleteInitialization(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterCompleteInitialization()\n");
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    NTSTATUS status = StreamClassRegisterFilterWithNoKSPins(
        ext->pRealPhysicalDeviceObject, &KSCATEGORY_CROSSBAR, XBAR_PIN_COUNT,
        const_cast<BOOL*>(XBarPinDirections), const_cast<PKSPIN_MEDIUM>(XBarPinMediums), NULL);

    // The hardware is set up whatever became of the registration.
    if (ext->ulAudioType == XBAR_AUDIO_BTSC && !ResetBTSCChip(pSrb))
        XBAR_ERROR("Failed to reset BTSC Chip!");
    RestoreXBarRoutes(pSrb);
    return status;
}

// ---------------------------------------------------------------- the rest of the device

// The interfaces are kept and the route state stays with the driver.
VOID HWUnInitialize(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("HWUnInitialize()\n");
    pSrb->Status = STATUS_SUCCESS;
}

// Every power state is accepted: the crossbar holds nothing that power affects.
VOID AdapterSetPowerState(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterSetPowerState()\n");
    pSrb->Status = STATUS_SUCCESS;
}

static VOID XBarFillStreamHeader(PHW_STREAM_HEADER header) {
    static constinit const KSTOPOLOGY topology = {1, &KSCATEGORY_CROSSBAR, 0, NULL, 0, NULL, NULL,
                                                  0};
    RtlZeroMemory(header, sizeof(*header));
    header->NumberOfStreams = 0;
    header->SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
    header->NumDevPropArrayEntries = XBAR_PROPERTY_SET_COUNT;
    header->DevicePropertiesArray = const_cast<PKSPROPERTY_SET>(XBarPropertySet);
    header->NumDevEventArrayEntries = 0;
    header->DeviceEventsArray = NULL;
    header->Topology = const_cast<PKSTOPOLOGY>(&topology);
    header->DeviceEventRoutine = NULL;
    header->NumDevMethodArrayEntries = 0;
    header->DeviceMethodsArray = NULL;
}

VOID AdapterGetStreamInfo(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterGetStreamInfo()\n");
    if (pSrb->NumberOfBytesToTransfer < sizeof(HW_STREAM_HEADER)) {
        XBarAssertFailed(__LINE__, "pSrb->NumberOfBytesToTransfer >= sizeof(HW_STREAM_HEADER)", 0);
        // Refused rather than written past the caller's buffer.
        pSrb->Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    XBarFillStreamHeader(&pSrb->CommandData.StreamBuffer->StreamHeader);
    pSrb->Status = STATUS_SUCCESS;
}
