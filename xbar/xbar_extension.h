// The crossbar device's per-device record, allocated zero-filled by the class
// driver and handed in with every request, and the per-request extension by
// which requests wait in the device's queue.
#pragma once

#include "platform/include/nt_kernel.h"
#include "platform/include/ks_types.h"
#include "platform/include/stream_class.h"
#include "shared/bus_interfaces.h"

// What does the audio switching, from the AudioType setting.
#define XBAR_AUDIO_GPIO_SWITCH 0
#define XBAR_AUDIO_BTSC 1
#define XBAR_AUDIO_NONE 2

typedef struct _XBarDeviceExtension {
    PDEVICE_OBJECT pPhysicalDeviceObject;     // below us: bus requests go here
    PDEVICE_OBJECT pRealPhysicalDeviceObject; // registry key, filter registration
    LIST_ENTRY SrbQueue;                      // requests waiting, oldest first
    KSPIN_LOCK SrbQueueLock;                  // guards SrbQueue and bSrbInProgress
    ULONG bSrbInProgress;                     // a caller is draining SrbQueue
    GPIOInterfaceRecord GPIOInterface;
    I2CInterfaceRecord I2CInterface;
    ULONG ulAudioType;
} XBarDeviceExtension, *PXBarDeviceExtension;

typedef struct _SRB_EXTENSION {
    LIST_ENTRY ListEntry;
    PHW_STREAM_REQUEST_BLOCK pSrb;
} SRB_EXTENSION, *PSRB_EXTENSION;

inline PXBarDeviceExtension XBarExtension(PHW_STREAM_REQUEST_BLOCK pSrb) {
    return (PXBarDeviceExtension)pSrb->HwDeviceExtension;
}
