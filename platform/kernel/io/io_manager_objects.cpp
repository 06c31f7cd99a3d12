// Driver and device objects. Each is a zeroed block laid out like the
// platform's, with the device extension right after the device object, and a
// record here of its name.
#include "platform/kernel/io/io_manager_irp.h"
#include "platform/kernel/io/io_manager_objects.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace hk {

// Bumped under the table's mutex, read without it.
std::atomic<std::uint64_t> detail::io_device_generation_count{1};

namespace {

// Object type numbers the platform puts in the Type fields.
constexpr SHORT kDeviceObjectType = 3;
constexpr SHORT kDriverObjectType = 4;

struct DriverRecord {
    std::unique_ptr<DRIVER_OBJECT> object;
    std::unique_ptr<WCHAR[]> name_buffer;
    std::string name;
};

void device_set_changed() {
    detail::io_device_generation_count.fetch_add(1, std::memory_order_acq_rel);
}

struct DeviceRecord {
    PDEVICE_OBJECT object = nullptr; // calloc'ed together with its extension
    std::string name;
};

struct ObjectTable {
    std::mutex mutex;
    std::map<PDRIVER_OBJECT, DriverRecord> drivers;
    std::map<PDEVICE_OBJECT, DeviceRecord> devices;
};

ObjectTable& table() {
    static ObjectTable* objects = new ObjectTable();
    return *objects;
}

// What a driver gets for the major functions it does not handle.
NTSTATUS NTAPI invalid_device_request(PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status = HK_STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return HK_STATUS_INVALID_DEVICE_REQUEST;
}

std::string pointer_text(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Round the device object up so that the extension after it is aligned for anything.
constexpr std::size_t kExtensionOffset =
    (sizeof(DEVICE_OBJECT) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

void unlink_from_driver(PDEVICE_OBJECT device) {
    PDRIVER_OBJECT driver = device->DriverObject;
    for (PDEVICE_OBJECT* link = &driver->DeviceObject; *link != nullptr;
         link = &(*link)->NextDevice) {
        if (*link == device) {
            *link = device->NextDevice;
            return;
        }
    }
}

} // namespace

PDRIVER_OBJECT create_driver_object(std::string_view name) {
    DriverRecord record;
    record.name = name;
    record.object = std::make_unique<DRIVER_OBJECT>();
    PDRIVER_OBJECT driver = record.object.get();
    driver->Type = kDriverObjectType;
    driver->Size = sizeof(DRIVER_OBJECT);

    std::string full = "\\Driver\\" + std::string(name);
    record.name_buffer = std::make_unique<WCHAR[]>(full.size() + 1);
    for (std::size_t i = 0; i < full.size(); ++i)
        record.name_buffer[i] = static_cast<WCHAR>(static_cast<unsigned char>(full[i]));
    driver->DriverName.Buffer = record.name_buffer.get();
    driver->DriverName.Length = static_cast<USHORT>(full.size() * sizeof(WCHAR));
    driver->DriverName.MaximumLength = static_cast<USHORT>((full.size() + 1) * sizeof(WCHAR));
    for (PDRIVER_DISPATCH& dispatch : driver->MajorFunction)
        dispatch = invalid_device_request;

    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    objects.drivers.emplace(driver, std::move(record));
    return driver;
}

void delete_driver_object(PDRIVER_OBJECT driver) {
    ObjectTable& objects = table();
    std::unique_lock lock(objects.mutex);
    auto found = objects.drivers.find(driver);
    if (found == objects.drivers.end()) {
        lock.unlock();
        bug_check("delete_driver_object", pointer_text(driver) + " is not a driver object");
    }
    if (driver->DeviceObject != nullptr) {
        std::string name = found->second.name;
        lock.unlock();
        bug_check("delete_driver_object",
                  "driver '" + name + "' deleted while it still has device objects");
    }
    objects.drivers.erase(found);
}

PDEVICE_OBJECT create_device_object(PDRIVER_OBJECT driver, ULONG extension_size, CCHAR stack_size,
                                    std::string_view name) {
    ObjectTable& objects = table();
    std::unique_lock lock(objects.mutex);
    if (objects.drivers.count(driver) == 0) {
        lock.unlock();
        bug_check("create_device_object", pointer_text(driver) + " is not a driver object");
    }
    void* memory = std::calloc(1, kExtensionOffset + extension_size);
    PDEVICE_OBJECT device = static_cast<PDEVICE_OBJECT>(memory);
    device->Type = kDeviceObjectType;
    device->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extension_size);
    device->DriverObject = driver;
    device->DeviceExtension =
        extension_size != 0 ? static_cast<char*>(memory) + kExtensionOffset : nullptr;
    device->StackSize = stack_size < 1 ? 1 : stack_size;
    device->NextDevice = driver->DeviceObject;
    driver->DeviceObject = device;
    objects.devices.emplace(device, DeviceRecord{device, std::string(name)});
    device_set_changed();
    return device;
}

void delete_device_object(PDEVICE_OBJECT device) {
    if (!io_device_is_live(device))
        bug_check("delete_device_object", pointer_text(device) + " is not a device object");
    if (io_device_holds_irp(device))
        bug_check("delete_device_object",
                  io_describe_device(device) + " deleted while an IRP is still in its driver");
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    unlink_from_driver(device);
    for (auto& [other, record] : objects.devices) {
        if (other->AttachedDevice == device)
            other->AttachedDevice = nullptr;
    }
    objects.devices.erase(device);
    device_set_changed();
    std::free(device);
}

void attach_device_object(PDEVICE_OBJECT upper, PDEVICE_OBJECT lower) {
    if (!io_device_is_live(upper) || !io_device_is_live(lower))
        bug_check("attach_device_object", "attaching something that is not a device object");
    lower->AttachedDevice = upper;
    upper->StackSize = static_cast<CCHAR>(lower->StackSize + 1);
}

std::string device_name(PDEVICE_OBJECT device) {
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    auto found = objects.devices.find(device);
    return found == objects.devices.end() ? std::string() : found->second.name;
}

std::string driver_name(PDRIVER_OBJECT driver) {
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    auto found = objects.drivers.find(driver);
    return found == objects.drivers.end() ? std::string() : found->second.name;
}

bool io_device_is_live(PDEVICE_OBJECT device) {
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    return objects.devices.count(device) != 0;
}

std::string io_describe_device(PDEVICE_OBJECT device) {
    std::string name = device_name(device);
    std::string text = name.empty() ? "device " + pointer_text(device) : "device '" + name + "'";
    if (io_device_is_live(device))
        text += " of driver '" + driver_name(device->DriverObject) + "'";
    return text;
}

void io_objects_reset() {
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    for (auto& [device, record] : objects.devices)
        std::free(device);
    objects.devices.clear();
    device_set_changed();
    objects.drivers.clear();
}

namespace {
[[maybe_unused]] const bool io_reset_hooked = (on_reset(io_reset), true);
} // namespace

void io_reset() {
    io_irps_reset();
    io_objects_reset();
}

} // namespace hk
