// plimtor, the tuner driver: a stream-class minidriver with no streams, whose
// filter is the tuner property set and two output pins described by mediums.
// All hardware access goes through the GPIO and I2C interfaces the capture
// driver lends. The class driver's own synchronization is off: requests are
// serialized here, per device, by a queue.
#include "tuner/tuner.h"

#include "shared/btgpio.h"
#include "shared/bti2c.h"
#include "tuner/tuner_band_words.h"
#include "tuner/tuner_caps.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_demod.h"
#include "tuner/tuner_pins.h"
#include "tuner/tuner_properties.h"
#include "tuner/tuner_registry.h"
#include "tuner/tuner_tracking_flags.h"

#define TUNER_POOL_TAG NT_MAKE_TAG('W', 'd', 'm', ' ')
#define TUNER_STREAM_INFO_ASSERT_LINE 1068

// ---------------------------------------------------------------- registration

_IRQL_requires_(PASSIVE_LEVEL) extern "C" NTSTATUS NTAPI
    DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    PAGED_CODE();
    HW_INITIALIZATION_DATA record;
    RtlZeroMemory(&record, sizeof(record));
    record.HwInitializationDataSize = sizeof(record);
    record.HwInterrupt = NULL;
    record.HwReceivePacket = TunerReceivePacket;
    record.HwCancelPacket = TunerCancelPacket;
    record.HwRequestTimeoutHandler = TunerTimeoutPacket;
    record.DeviceExtensionSize = sizeof(TunerDeviceExtension);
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

// ---------------------------------------------------------------- queue

VOID TunerCompleteRequest(PHW_STREAM_REQUEST_BLOCK pSrb) {
    StreamClassDeviceNotification(DeviceRequestComplete, pSrb->HwDeviceExtension, pSrb);
}

BOOL TunerQueueIfBusy(PHW_STREAM_REQUEST_BLOCK pSrb, PKSPIN_LOCK Lock, PULONG Busy,
                      PLIST_ENTRY Queue) {
    KIRQL irql;
    KeAcquireSpinLock(Lock, &irql);
    if (*Busy == 1) {
        PSRB_EXTENSION extension = (PSRB_EXTENSION)pSrb->SRBExtension;
        extension->pSrb = pSrb;
        InsertTailList(Queue, &extension->ListEntry);
        KeReleaseSpinLock(Lock, irql);
        return TRUE;
    }
    *Busy = 1;
    KeReleaseSpinLock(Lock, irql);
    return FALSE;
}

BOOL TunerDequeueNext(PHW_STREAM_REQUEST_BLOCK* ppSrb, PKSPIN_LOCK Lock, PULONG Busy,
                      PLIST_ENTRY Queue) {
    KIRQL irql;
    KeAcquireSpinLock(Lock, &irql);
    if (IsListEmpty(Queue)) {
        *Busy = 0;
        KeReleaseSpinLock(Lock, irql);
        return FALSE;
    }
    PLIST_ENTRY entry = RemoveHeadList(Queue);
    *Busy = 1;
    KeReleaseSpinLock(Lock, irql);
    *ppSrb = CONTAINING_RECORD(entry, SRB_EXTENSION, ListEntry)->pSrb;
    return TRUE;
}

// ---------------------------------------------------------------- dispatch

static VOID TunerDispatch(PHW_STREAM_REQUEST_BLOCK pSrb) {
    switch (pSrb->Command) {
    case SRB_GET_STREAM_INFO:
        TunerGetStreamInfo(pSrb);
        break;
    case SRB_OPEN_STREAM:
    case SRB_CLOSE_STREAM:
    case SRB_OPEN_DEVICE_INSTANCE:
    case SRB_CLOSE_DEVICE_INSTANCE:
    case SRB_UNKNOWN_DEVICE_COMMAND:
        // The filter has no streams and keeps no per-instance state.
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    case SRB_GET_DEVICE_PROPERTY:
        AdapterGetProperty(pSrb);
        break;
    case SRB_SET_DEVICE_PROPERTY:
        AdapterSetProperty(pSrb);
        break;
    case SRB_INITIALIZE_DEVICE:
        TunerInitialize(pSrb);
        break;
    case SRB_CHANGE_POWER_STATE:
        break;
    case SRB_UNINITIALIZE_DEVICE:
        TunerUninitialize(pSrb);
        break;
    case SRB_PAGING_OUT_DRIVER:
        TunerPagingOut(pSrb);
        break;
    case SRB_INITIALIZATION_COMPLETE:
        TunerCompleteInitialization(pSrb);
        break;
    default:
        TUNER_TRACE("TunerReceivePacket( <other> 0x%08X )\n", (ULONG)pSrb->Command);
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

static VOID TunerInitializeQueue(PTunerDeviceExtension ext) {
    InitializeListHead(&ext->SrbQueue);
    KeInitializeSpinLock(&ext->SrbQueueLock);
    ext->bSrbQueueInitialized = 1;
    ext->bSrbInProgress = 0;
}

_IRQL_requires_max_(APC_LEVEL) VOID STREAMAPI TunerReceivePacket(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PAGED_CODE();
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    if (ext == NULL || pSrb->SRBExtension == NULL) {
        DbgBreakPoint();
        pSrb->Status = STATUS_INVALID_PARAMETER;
        TunerCompleteRequest(pSrb);
        return;
    }

    if (!ext->bSrbQueueInitialized)
        TunerInitializeQueue(ext);

    // Another thread is processing: it will take this request in its turn.
    if (TunerQueueIfBusy(pSrb, &ext->SrbQueueLock, &ext->bSrbInProgress, &ext->SrbQueue))
        return;

    do {
        pSrb->Status = STATUS_SUCCESS;
        TunerDispatch(pSrb);
        TunerCompleteRequest(pSrb);
    } while (TunerDequeueNext(&pSrb, &ext->SrbQueueLock, &ext->bSrbInProgress, &ext->SrbQueue));
}

_IRQL_requires_max_(DISPATCH_LEVEL) VOID STREAMAPI
    TunerCancelPacket(PHW_STREAM_REQUEST_BLOCK pSrb) {
    pSrb->Status = STATUS_CANCELLED;
}

_IRQL_requires_max_(DISPATCH_LEVEL) VOID STREAMAPI
    TunerTimeoutPacket(PHW_STREAM_REQUEST_BLOCK pSrb) {
    pSrb->Status = STATUS_SUCCESS;
}

// ---------------------------------------------------------------- initialization

static VOID TunerResetTrackingState(PTunerDeviceExtension ext) {
    ext->bTrackingRunning = 0;
    ext->bDemodResetDone = 0;
    KeInitializeEvent(&ext->TrackingExitEvent, NotificationEvent, FALSE);
}

static VOID TunerRefuseAccessRanges() {
    TUNER_ERROR("[critical error]\n");
    TUNER_ERROR("No access ranges found.\n");
    TUNER_ERROR("Memory mapped registers not available.\n");
    TUNER_ERROR("Failing tuner driver load!\n");
}

// The per-pin arrays carry the same description as the constant tables.
static BOOL TunerAllocatePinArrays(PTunerDeviceExtension ext) {
    ext->pTVTunerPinsMediumInfo = (PKSPIN_MEDIUM)ExAllocatePoolWithTag(
        NonPagedPool, ext->ulPinCount * sizeof(KSPIN_MEDIUM), TUNER_POOL_TAG);
    if (ext->pTVTunerPinsMediumInfo == NULL) {
        TUNER_ERROR("pTVTunerPinsMediumInfo: ExAllocatePoolWithTag failed\n");
        return FALSE;
    }
    ext->pTVTunerPinsDirectionInfo =
        (BOOL*)ExAllocatePoolWithTag(NonPagedPool, ext->ulPinCount * sizeof(BOOL), TUNER_POOL_TAG);
    if (ext->pTVTunerPinsDirectionInfo == NULL) {
        TUNER_ERROR("pTVTunerPinsDirectionInfo: ExAllocatePoolWithTag failed\n");
        return FALSE;
    }
    for (ULONG pin = 0; pin < ext->ulPinCount && pin < TUNER_PIN_COUNT; ++pin) {
        ext->pTVTunerPinsMediumInfo[pin] = TunerPinMediums[pin];
        ext->pTVTunerPinsDirectionInfo[pin] = TunerPinDirections[pin];
    }
    return TRUE;
}

// The steps of device initialization; FALSE leaves the hardware-error status.
static BOOL TunerInitializeDevice(PHW_STREAM_REQUEST_BLOCK pSrb, PTunerDeviceExtension ext) {
    if (!I2CGetInterface(&ext->I2CInterface, ext->pPhysicalDeviceObject)) {
        TUNER_TRACE("I2CGetInterface failed\n");
        return FALSE;
    }
    if (!GPIOGetInterface(&ext->GPIOInterface, ext->pPhysicalDeviceObject)) {
        TUNER_TRACE("GPIOGetInterface failed\n");
        return FALSE;
    }

    TunerReadRegistryValues(pSrb);

    if (!TunerSetCapabilities(pSrb) || ext->ulPinCount == 0)
        return FALSE;

    ext->pTVTunerPinsMediumInfo = NULL;
    ext->pTVTunerPinsDirectionInfo = NULL;
    ext->bInitialized = 1;
    // An array already obtained stays for uninitialization to free.
    if (!TunerAllocatePinArrays(ext))
        return FALSE;

    TunerInitTopology(pSrb);
    ext->ulVideoStandard = (ext->bTunerCapsValid == 1) ? ext->ulStandardsSupported : 0;
    ext->ulCurrentFrequency = 0;
    TunerSetCntrlBytes(pSrb);
    return TRUE;
}

VOID TunerInitialize(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PPORT_CONFIGURATION_INFORMATION config = pSrb->CommandData.ConfigInfo;
    PTunerDeviceExtension ext = (PTunerDeviceExtension)config->HwDeviceExtension;
    NTSTATUS status = STATUS_ADAPTER_HARDWARE_ERROR;

    ext->pPhysicalDeviceObject = config->PhysicalDeviceObject;
    ext->pRealPhysicalDeviceObject = config->RealPhysicalDeviceObject;
    TunerResetTrackingState(ext);

    // The tuner has no registers of its own; a device that offers some is not ours.
    if (config->NumberOfAccessRanges != 0) {
        TunerRefuseAccessRanges();
        status = STATUS_NO_SUCH_DEVICE;
    } else if (TunerInitializeDevice(pSrb, ext)) {
        // The stream header alone: the filter has no streams.
        config->StreamDescriptorSize = sizeof(HW_STREAM_HEADER);
        status = STATUS_SUCCESS;
    }
    pSrb->Status = status;
}

VOID TunerCompleteInitialization(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    NTSTATUS status = StreamClassRegisterFilterWithNoKSPins(
        ext->pRealPhysicalDeviceObject, &KSCATEGORY_TVTUNER, TUNER_PIN_COUNT,
        const_cast<BOOL*>(TunerPinDirections), const_cast<PKSPIN_MEDIUM>(TunerPinMediums), NULL);
    if (!NT_SUCCESS(status)) {
        TUNER_TRACE("TunerCompleteInitialization failed\n");
        pSrb->Status = STATUS_UNSUCCESSFUL;
    } else {
        pSrb->Status = STATUS_SUCCESS;
    }

    // The demodulator is needed whatever became of the registration.
    if (ext->ulTunerBrand == TUNER_BRAND_PHILIPS_1236D &&
        ext->ulTunerMode == KSPROPERTY_TUNER_MODE_ATSC) {
        DemodResetChip(ext);
        DemodNxtWaveSetup(ext);
    }
}

// ---------------------------------------------------------------- teardown

BOOL TunerUninitialize(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    if (ext->pTVTunerPinsMediumInfo != NULL) {
        ExFreePool(ext->pTVTunerPinsMediumInfo);
        ext->pTVTunerPinsMediumInfo = NULL;
    }
    if (ext->pTVTunerPinsDirectionInfo != NULL) {
        ExFreePool(ext->pTVTunerPinsDirectionInfo);
        ext->pTVTunerPinsDirectionInfo = NULL;
    }
    if (TrackingFlagRead(&ext->bTrackingRunning) == 1)
        DemodNxtWaveExit(ext);
    // The thread is gone for good, not only past its signal: the driver may
    // be unloaded once this request completes.
    DemodReleaseTrackingThread(ext);
    // The thread has ended: nothing uses the library's pool any more.
    DemodRelease(ext);
    // The capture driver's interfaces are kept: nothing lends them back.
    pSrb->Status = STATUS_SUCCESS;
    return TRUE;
}

VOID TunerPagingOut(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    if (TrackingFlagRead(&ext->bTrackingRunning) == 1)
        DemodNxtWaveExit(ext);
}

// ---------------------------------------------------------------- stream information

VOID TunerInitTopology(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    ext->TunerCategory = KSCATEGORY_TVTUNER;
    RtlZeroMemory(&ext->TunerTopology, sizeof(ext->TunerTopology));
    ext->TunerTopology.CategoriesCount = 1;
    ext->TunerTopology.Categories = &ext->TunerCategory;
}

static VOID TunerFillStreamHeader(PTunerDeviceExtension ext) {
    PHW_STREAM_HEADER header = &ext->StreamHeader;
    RtlZeroMemory(header, sizeof(*header));
    header->NumberOfStreams = 0;
    header->SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
    header->NumDevPropArrayEntries = TUNER_PROPERTY_SET_COUNT;
    header->DevicePropertiesArray = const_cast<PKSPROPERTY_SET>(TunerPropertySet);
    header->NumDevEventArrayEntries = 0;
    header->DeviceEventsArray = NULL;
    header->Topology = &ext->TunerTopology;
}

BOOL TunerGetStreamInfo(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    BOOL fits = pSrb->NumberOfBytesToTransfer >= sizeof(HW_STREAM_HEADER);
    if (!fits) {
        TunerAssertFailed(TUNER_STREAM_INFO_ASSERT_LINE,
                          "pSrb->NumberOfBytesToTransfer >= sizeof(HW_STREAM_HEADER)", 0);
        // Refused rather than written past the caller's buffer.
        pSrb->Status = STATUS_BUFFER_TOO_SMALL;
        return TRUE;
    }

    TunerFillStreamHeader(ext);
    RtlCopyMemory(&pSrb->CommandData.StreamBuffer->StreamHeader, &ext->StreamHeader,
                  sizeof(HW_STREAM_HEADER));
    pSrb->Status = STATUS_SUCCESS;
    return TRUE;
}
