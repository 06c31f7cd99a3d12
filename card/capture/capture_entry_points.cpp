#include "card/capture/capture_entry_points.h"

#include "card/capture/capture_status.h"

namespace card {

NTSTATUS NTAPI CaptureDispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
    ClientFunction client{};
    CaptureDriver* driver = CaptureDriver::from_device(device, &client);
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
    CaptureDriver* driver = CaptureDriver::from_device(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->i2c_open(client, open, block);
}

ULONG STREAMAPI CaptureI2cAccess(PDEVICE_OBJECT device, PI2CAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = CaptureDriver::from_device(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->i2c_access(client, block);
}

ULONG STREAMAPI CaptureGpioOpen(PDEVICE_OBJECT device, ULONG open, PGPIOAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = CaptureDriver::from_device(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->gpio_open(client, open, block);
}

ULONG STREAMAPI CaptureGpioAccess(PDEVICE_OBJECT device, PGPIOAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = CaptureDriver::from_device(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->gpio_access(client, block);
}

VOID NTAPI CaptureInterfaceReference(PVOID) {}
VOID NTAPI CaptureInterfaceDereference(PVOID) {}

} // namespace card
