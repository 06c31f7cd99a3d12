#include "card/capture/capture_entry_points.h"

#include "card/capture/capture_status.h"
#include "card/capture/child_lookup.h"

#include "platform/kernel/io/io_manager.h"

namespace card {

constinit thread_local FoundChild last_found_child = {};

[[gnu::noinline]] CaptureDriver* look_up_child(PDEVICE_OBJECT device, std::uint64_t generation,
                                               ClientFunction* client) {
    if (device == nullptr || !hk::io_device_is_live(device))
        return nullptr;
    if (device->DriverObject == nullptr ||
        device->DriverObject->MajorFunction[IRP_MJ_PNP] != CaptureDispatchPnp ||
        device->DeviceExtension == nullptr)
        return nullptr;
    auto* extension = static_cast<ChildExtension*>(device->DeviceExtension);
    if (extension->magic != kChildExtensionMagic)
        return nullptr;
    *client = extension->client;
    last_found_child = FoundChild{device, generation, extension->driver, extension->client};
    return extension->driver;
}

CaptureDriver* CaptureDriver::from_device(PDEVICE_OBJECT device, ClientFunction* client) {
    return child_of(device, client);
}

NTSTATUS NTAPI CaptureDispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr) {
        // Not one of the children (a device of this driver object made by
        // someone else): leave the request as it came.
        NTSTATUS status = irp->IoStatus.Status;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    return driver->dispatch_pnp(client, irp);
}

ULONG STREAMAPI CaptureGpioOpen(PDEVICE_OBJECT device, ULONG open, PGPIOAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->gpio_open(client, open, block);
}

ULONG STREAMAPI CaptureGpioAccess(PDEVICE_OBJECT device, PGPIOAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->gpio_access(client, block);
}

VOID NTAPI CaptureInterfaceReference(PVOID) {}
VOID NTAPI CaptureInterfaceDereference(PVOID) {}

} // namespace card
