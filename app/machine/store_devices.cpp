#include "app/machine/store_devices.h"

#include "app/machine/machine_error.h"
#include "platform/win32/device_store.h"

#include <cctype>

namespace machine {

namespace {

bool equal_service_names(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::optional<StoreEntry> find_installed(const std::filesystem::path& dir,
                                         const std::string& service) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
        throw MachineError(MachineErrorKind::Input,
                           "the device store " + dir.string() + " does not exist",
                           "Install the card with alvenor first, or name the folder that "
                           "holds its devices.json.");
    auto devices = win32host::read_device_store(dir);
    if (!devices)
        throw MachineError(MachineErrorKind::Input,
                           "cannot read the device store " + dir.string() + ": " +
                               devices.error().message,
                           "Install the card again with alvenor to rewrite the store.");
    // The last install of a service is the one in force.
    std::optional<StoreEntry> found;
    const win32host::InstalledDevice* in_force = nullptr;
    for (const win32host::InstalledDevice& device : devices.value())
        if (equal_service_names(device.service, service)) {
            found = StoreEntry{device.driver_key_file, device.hardware_id};
            in_force = &device;
        }
    if (in_force) {
        // A key that is not the record's is an install stopped half-way: booting
        // on it would mix two installs.
        auto key = win32host::load_driver_key(*in_force);
        if (key) {
            if (auto disagreement = win32host::driver_key_disagreement(*in_force, *key.value()))
                throw MachineError(MachineErrorKind::Input,
                                   "the device store " + dir.string() +
                                       " is half-updated: " + *disagreement,
                                   "Install the card again with alvenor; that repairs it.");
        }
    }
    return found;
}

} // namespace machine
