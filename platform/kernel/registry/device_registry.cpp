// Driver keys bound to devices, and IoOpenDeviceRegistryKey over them.
#include "platform/kernel/registry/device_registry.h"

#include "platform/kernel/registry/registry_calls_internal.h"

#include <map>
#include <mutex>

namespace hk {

namespace {

struct Bindings {
    std::mutex lock;
    std::map<PDEVICE_OBJECT, std::shared_ptr<RegistryKey>> keys;
};

Bindings& bindings() {
    static Bindings b;
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        on_reset([] {
            std::lock_guard guard(b.lock);
            b.keys.clear();
        });
    });
    return b;
}

NTSTATUS open_device_key(PDEVICE_OBJECT DeviceObject, ULONG DevInstKeyType,
                         ACCESS_MASK DesiredAccess, PHANDLE DevInstRegKey, RegistryCall& call) {
    if (!DeviceObject || !DevInstRegKey)
        return STATUS_INVALID_PARAMETER;
    switch (DevInstKeyType) {
    case PLUGPLAY_REGKEY_DRIVER:
        break;
    case PLUGPLAY_REGKEY_DEVICE:
    case PLUGPLAY_REGKEY_DEVICE | PLUGPLAY_REGKEY_CURRENT_HWPROFILE:
    case PLUGPLAY_REGKEY_DRIVER | PLUGPLAY_REGKEY_CURRENT_HWPROFILE:
        call.name = "(only the driver key is kept)";
        return STATUS_NOT_SUPPORTED;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    auto key = driver_key_of(DeviceObject);
    if (!key) {
        call.name = "(device has no driver key)";
        return STATUS_INVALID_PARAMETER;
    }
    call.key = key->path();
    *DevInstRegKey = regcalls::open_key_handle(std::move(key), DesiredAccess, OBJ_KERNEL_HANDLE);
    return STATUS_SUCCESS;
}

} // namespace

void bind_driver_key(PDEVICE_OBJECT pdo, std::shared_ptr<RegistryKey> driver_key) {
    if (!driver_key) {
        unbind_driver_key(pdo);
        return;
    }
    auto& b = bindings();
    std::lock_guard guard(b.lock);
    b.keys[pdo] = std::move(driver_key);
}

void unbind_driver_key(PDEVICE_OBJECT pdo) {
    auto& b = bindings();
    std::lock_guard guard(b.lock);
    b.keys.erase(pdo);
}

std::shared_ptr<RegistryKey> driver_key_of(PDEVICE_OBJECT pdo) {
    auto& b = bindings();
    std::lock_guard guard(b.lock);
    const auto it = b.keys.find(pdo);
    return it == b.keys.end() ? nullptr : it->second;
}

} // namespace hk

extern "C" NTSTATUS NTAPI IoOpenDeviceRegistryKey(PDEVICE_OBJECT DeviceObject, ULONG DevInstKeyType,
                                                  ACCESS_MASK DesiredAccess,
                                                  PHANDLE DevInstRegKey) {
    hk::regcalls::require_pageable_irql("IoOpenDeviceRegistryKey");
    hk::RegistryCall call{
        .call = "IoOpenDeviceRegistryKey", .access = DesiredAccess, .kind = DevInstKeyType};
    call.status =
        hk::open_device_key(DeviceObject, DevInstKeyType, DesiredAccess, DevInstRegKey, call);
    return hk::regcalls::log_call(std::move(call));
}
