// Writing the device store, for the Plug and Play installer stand-in.
#pragma once

#include "platform/win32/device_store.h"

#include <optional>

namespace win32host::detail {

inline constexpr const char* kDeviceStoreFile = "devices.json";
inline constexpr const char* kDeviceStoreLockFile = ".lock";
inline constexpr const char* kDeviceStoreLogFile = "setupapi.log";

// An flock on the store folder's lock file, held while it lives.
class StoreLock {
  public:
    // Creates the folder when exclusive (a writer); a reader of a missing store
    // takes no lock.
    StoreLock(const std::filesystem::path& store_dir, bool exclusive);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    // Empty when the lock is held (or not needed).
    const std::optional<StoreError>& error() const { return error_; }

  private:
    int fd_ = -1;
    std::optional<StoreError> error_;
};

// Reading and writing the records, with the store already locked.
Outcome<std::vector<InstalledDevice>, StoreError>
read_devices_locked(const std::filesystem::path& store_dir);
std::optional<StoreError> write_devices_locked(const std::filesystem::path& store_dir,
                                               const std::vector<InstalledDevice>& devices);

// Where a driver key's .reg file lives for a class and slot ("0000").
std::filesystem::path driver_key_file_for(const std::filesystem::path& store_dir,
                                          const std::string& class_guid, const std::string& slot);

} // namespace win32host::detail
