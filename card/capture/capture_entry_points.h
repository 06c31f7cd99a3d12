// The capture driver model's entry points as the platform calls them: the PnP
// dispatch routine of its driver object, and the operations of the interface
// records it hands out. Each finds its CaptureDriver through the device
// object's extension.
#pragma once

#include "card/capture/capture_driver.h"

namespace card {

// What the extension of each child device object holds.
struct ChildExtension {
    ULONG magic;
    CaptureDriver* driver;
    ClientFunction client;
};
inline constexpr ULONG kChildExtensionMagic = 0x6E697264; // "drin"

NTSTATUS NTAPI CaptureDispatchPnp(PDEVICE_OBJECT device, PIRP irp);

ULONG STREAMAPI CaptureI2cOpen(PDEVICE_OBJECT device, ULONG open, PI2CAccessBlock block);
ULONG STREAMAPI CaptureI2cAccess(PDEVICE_OBJECT device, PI2CAccessBlock block);
ULONG STREAMAPI CaptureGpioOpen(PDEVICE_OBJECT device, ULONG open, PGPIOAccessBlock block);
ULONG STREAMAPI CaptureGpioAccess(PDEVICE_OBJECT device, PGPIOAccessBlock block);

// The reference operations of the records: the capture driver lives as long
// as the card, so there is nothing to count.
VOID NTAPI CaptureInterfaceReference(PVOID context);
VOID NTAPI CaptureInterfaceDereference(PVOID context);

} // namespace card
