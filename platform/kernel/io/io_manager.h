// The host kernel's I/O manager: driver and device objects for the host-side
// drivers (the capture driver model, class-driver devices, PnP devices) and
// the IRP calls the drivers make (IoAllocateIrp, IofCallDriver,
// IofCompleteRequest, IoFreeIrp), with the verifier's checks on IRPs.
#pragma once

#include "platform/kernel/hk_core.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Status of a request to a major function its driver does not handle.
#define HK_STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)

// The IO_STACK_LOCATION Control bit that IoMarkIrpPending sets.
#define HK_SL_PENDING_RETURNED 0x01

namespace hk {

// A driver object named "\Driver\<name>", every MajorFunction entry set to a
// routine that completes the IRP with HK_STATUS_INVALID_DEVICE_REQUEST.
PDRIVER_OBJECT create_driver_object(std::string_view name);
// Stops the run when devices of the driver are still there.
void delete_driver_object(PDRIVER_OBJECT driver);

// A device object of `driver` with a zero-filled extension of
// `extension_size` bytes and room for `stack_size` (at least 1) stack
// locations in the IRPs sent to it. Linked into driver->DeviceObject.
PDEVICE_OBJECT create_device_object(PDRIVER_OBJECT driver, ULONG extension_size, CCHAR stack_size,
                                    std::string_view name = {});
// Stops the run when an IRP is still in the device's driver.
void delete_device_object(PDEVICE_OBJECT device);
// Puts `upper` on top of `lower`'s stack (as IoAttachDeviceToDeviceStack):
// IRPs sent to `upper` need one stack location more than `lower`'s.
void attach_device_object(PDEVICE_OBJECT upper, PDEVICE_OBJECT lower);

// The name given at creation ("" when none), the driver's name without
// "\Driver\" for driver objects.
std::string device_name(PDEVICE_OBJECT device);
std::string driver_name(PDRIVER_OBJECT driver);

// True for a device object made by create_device_object and not yet deleted.
bool io_device_is_live(PDEVICE_OBJECT device);
// Moves on whenever a device object is created or deleted and at io_reset():
// a device found live stays live while this has not moved, so a caller that
// checks the same device at every call need look it up only once. Read in
// place: the capture driver model asks at every byte.
namespace detail {
extern std::atomic<std::uint64_t> io_device_generation_count;
}
inline std::uint64_t io_device_generation() {
    return detail::io_device_generation_count.load(std::memory_order_acquire);
}
// "device 'tuner' of driver 'sedrin'" ("device 0x... of driver ..." when unnamed),
// as bug-check messages name a device.
std::string io_describe_device(PDEVICE_OBJECT device);

// IRPs currently allocated and not freed.
std::size_t live_irp_count();
// Set when the IRP's completion reached its sender (a completion routine
// returned STATUS_MORE_PROCESSING_REQUIRED or none was left); cleared when it
// is sent down again.
bool irp_completed(PIRP irp);

// Boot state: every device, driver and IRP record dropped.
void io_reset();

} // namespace hk
