// Which registry tree is whose: the binding of a device's physical device object
// to its driver key, which IoOpenDeviceRegistryKey(PLUGPLAY_REGKEY_DRIVER) opens.
// Whoever creates a device (the class driver stand-in, tvcard, a test fixture)
// binds a tree, typically one loaded from the device's .reg file.
#pragma once

#include "platform/kernel/registry/registry_tree.h"

#include <memory>

namespace hk {

// Binds (or rebinds) the device's driver key. A null key removes the binding.
void bind_driver_key(PDEVICE_OBJECT pdo, std::shared_ptr<RegistryKey> driver_key);
void unbind_driver_key(PDEVICE_OBJECT pdo);
// Null when the device has no driver key.
std::shared_ptr<RegistryKey> driver_key_of(PDEVICE_OBJECT pdo);

} // namespace hk
