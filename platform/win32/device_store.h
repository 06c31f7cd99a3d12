// The Plug and Play installer's device store: what is installed on this host,
// one record per hardware identifier, with each device's driver key kept as a
// .reg file (see platform/kernel/reg_file.h). Read back by tools (tvcard) to
// boot the card the way it was installed.
//
// Layout of the store folder:
//   devices.json               the records, in the order they were first installed
//   Class/{class guid}/0000.reg  each device's driver key, under its full path
//                              HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{guid}\0000
//   setupapi.log               one line per install attempt, with the reason of a refusal
// Writers and readers lock the folder (flock on ".lock"), so several processes
// may use one store.
#pragma once

#include "platform/kernel/registry/registry_tree.h"
#include "platform/win32/win32_result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win32host {

struct InstalledDevice {
    std::string hardware_id; // as the installer was asked for it
    std::string description; // the model's description
    std::string manufacturer;
    std::string inf_path;                // the INF as the installer was given it (Windows path)
    std::filesystem::path inf_host_path; // the same file on the host
    std::string inf_section;             // the install section used, with its decoration
    std::string class_name;
    std::string class_guid; // lower case, with braces
    std::string provider;
    std::string driver_date;
    std::string driver_version;
    std::string service; // the function driver's service name, e.g. "plimtor"
    std::uint32_t service_type = 0;
    std::uint32_t start_type = 0;
    std::uint32_t error_control = 0;
    std::string driver_file;                  // e.g. "plimtor.sys"
    std::filesystem::path driver_file_source; // where it lay when installed
    std::string driver_key_path;              // full registry path of the driver key
    std::filesystem::path driver_key_file;    // the .reg file holding it (absolute)

    bool operator==(const InstalledDevice&) const = default;
};

struct StoreError {
    std::string message;
};

// The store folder in force (the settings' device_store_dir).
std::filesystem::path default_device_store_dir();

// The installed devices, in install order; empty for a store that does not
// exist yet. A damaged store gives an error naming the file and the fault.
Outcome<std::vector<InstalledDevice>, StoreError>
read_device_store(const std::filesystem::path& store_dir);
Outcome<std::vector<InstalledDevice>, StoreError> read_device_store();

// Runs `work` with the store locked as the installer locks it while it
// writes, on the devices as the store records them at that moment, so that a
// tool changing an installed driver key's file does not race an install.
// The store's own error when it cannot be locked or read, else work's.
std::optional<StoreError> with_store_locked(
    const std::filesystem::path& store_dir,
    const std::function<std::optional<StoreError>(const std::vector<InstalledDevice>&)>& work);

// Why a driver key does not belong to its record (an install stopped between
// writing the key and writing devices.json): the driver version, date or INF
// the key holds differ from the record's. Empty when they agree. A new
// install of the device repairs it.
std::optional<std::string> driver_key_disagreement(const InstalledDevice& device,
                                                   const hk::RegistryKey& key);

// The device's driver key, read from its .reg file.
Outcome<std::shared_ptr<hk::RegistryKey>, StoreError>
load_driver_key(const InstalledDevice& device);

} // namespace win32host
