#include "card/capture/capture_entry_points.h"

#include "card/capture/capture_status.h"

#include "platform/kernel/io/io_manager.h"

namespace card {
namespace {

// The last child found on this thread: the drivers call with the same device
// at every byte, and the device stays what it was found to be while no
// device object has come or gone since (hk::io_device_generation()).
struct FoundChild {
    PDEVICE_OBJECT device = nullptr;
    std::uint64_t generation = 0;
    CaptureDriver* driver = nullptr;
    ClientFunction client = ClientFunction::Tuner;
};
constinit thread_local FoundChild last_found;

// The whole look-up, out of the entry points' way: taken for a device not
// met last on this thread, or once a device object came or went.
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
    last_found = FoundChild{device, generation, extension->driver, extension->client};
    return extension->driver;
}

// The entry points ask at every byte: the remembered case is inlined into them.
[[gnu::always_inline]] inline CaptureDriver* child_of(PDEVICE_OBJECT device,
                                                      ClientFunction* client) {
    const std::uint64_t generation = hk::io_device_generation();
    if (device != nullptr && device == last_found.device && generation == last_found.generation &&
        static_cast<ChildExtension*>(device->DeviceExtension)->magic == kChildExtensionMagic) {
        *client = last_found.client;
        return last_found.driver;
    }
    return look_up_child(device, generation, client);
}

} // namespace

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

ULONG STREAMAPI CaptureI2cOpen(PDEVICE_OBJECT device, ULONG open, PI2CAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->i2c_open(client, open, block);
}

ULONG STREAMAPI CaptureI2cAccess(PDEVICE_OBJECT device, PI2CAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->i2c_access(client, block);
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
