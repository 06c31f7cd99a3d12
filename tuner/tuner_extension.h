// The tuner device's per-device record, allocated zero-filled by the class
// driver and handed in with every request, and the per-request extension by
// which requests wait in the device's queue.
#pragma once

#include "platform/include/nt_kernel.h"
#include "platform/include/ks_types.h"
#include "platform/include/stream_class.h"
#include "shared/bus_interfaces.h"

// Tuner module codes of "TunerBrand".
#define TUNER_BRAND_TEMIC 5
#define TUNER_BRAND_PHILIPS_1236D 6

// "TunerInput" codes.
#define TUNER_INPUT_OUTSIDE 0
#define TUNER_INPUT_INSIDE 1

#define TUNER_PIN_COUNT 2

typedef struct _SRB_EXTENSION {
    LIST_ENTRY ListEntry;
    PHW_STREAM_REQUEST_BLOCK pSrb;
} SRB_EXTENSION, *PSRB_EXTENSION;

typedef struct _TunerDeviceExtension {
    PDEVICE_OBJECT pPhysicalDeviceObject;     // below us: bus queries and every bus call
    PDEVICE_OBJECT pRealPhysicalDeviceObject; // registry key and filter registration
    ULONG bInitialized;
    LIST_ENTRY SrbQueue;
    KSPIN_LOCK SrbQueueLock;
    I2CInterfaceRecord I2CInterface;
    GPIOInterfaceRecord GPIOInterface;
    ULONG bSrbQueueInitialized;
    ULONG bSrbInProgress;
    GUID TunerCategory;
    KSTOPOLOGY TunerTopology;
    PKSPIN_MEDIUM pTVTunerPinsMediumInfo;
    BOOL* pTVTunerPinsDirectionInfo;
    HW_STREAM_HEADER StreamHeader;
    ULONG bTunerCapsValid;
    // The mode capabilities, in the order of KSPROPERTY_TUNER_MODE_CAPS_S.
    ULONG ulStandardsSupported;
    ULONG ulMinFrequency;
    ULONG ulMaxFrequency;
    ULONG ulTuningGranularity;
    ULONG ulNumberOfInputs;
    ULONG ulSettlingTime;
    ULONG ulStrategy;
    ULONG ulVideoStandard;
    ULONG ulCurrentFrequency; // Hz, last frequency programmed successfully
    ULONG ulModesSupported;
    ULONG ulTunerMode;
    ULONG ulPinCount;
    ULONG ulTunerInput;
    ULONG ulTunerType;
    ULONG ulIntermediateFreq; // Hz
    ULONG ulTunerBrand;
    UCHAR ucTunerI2CAddress;
    // Control byte (high) and band byte (low) per band.
    USHORT usLowBandCntrl;
    USHORT usMidBandCntrl;
    USHORT usHighBandCntrl;
    ULONG bTrackingRunning;
    ULONG bStopTracking;
    ULONG bDemodResetDone;
    KEVENT TrackingExitEvent;
    // The running tracking thread's object, referenced when the thread is
    // created: its end, unlike the event, comes only once the thread has left
    // the driver's code. NULL while no reference is held.
    PVOID pTrackingThread;
    // DemodNxtWaveSetup ran on this device, so the demodulator library's
    // context is prepared; the library is used only then.
    ULONG bDemodSetupDone;
} TunerDeviceExtension, *PTunerDeviceExtension;

inline PTunerDeviceExtension TunerExtension(PHW_STREAM_REQUEST_BLOCK pSrb) {
    return (PTunerDeviceExtension)pSrb->HwDeviceExtension;
}
