// What the machine keeps of one of the card's functions. Private to the machine.
#pragma once

#include "app/machine/machine.h"
#include "platform/kernel/registry/reg_file.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace machine {

struct MachineDevice {
    std::string function;   // "tuner"
    std::string image_name; // "plimtor"
    card::ClientFunction client = card::ClientFunction::Tuner;

    // The driver key the device's physical device object is bound to, and a
    // copy as it was at boot, to tell whether the driver changed anything.
    std::shared_ptr<hk::RegistryKey> key;
    std::shared_ptr<hk::RegistryKey> key_at_boot;
    std::string key_path;
    // Set when the settings came from a .reg file; saved back there.
    std::optional<std::filesystem::path> registry_file;
    hk::RegFileFormat file_format;
    // Set when the settings came from a device store: the key's file is then
    // looked up again, and saved, under the store's lock.
    std::optional<std::filesystem::path> store_dir;

    PDEVICE_OBJECT pdo = nullptr;
    std::shared_ptr<ldr::Image> image;
    std::unique_ptr<sc::Adapter> adapter;
    std::size_t state = 0; // index into Machine::states_
};

// The functions the machine brings up, with the settings each starts from.
// Throws MachineError when a .reg file given for one of them does not read.
std::vector<std::unique_ptr<MachineDevice>> plan_devices(const MachineOptions& options);

} // namespace machine
