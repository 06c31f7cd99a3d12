// Recording an installed device: its record in the store and its driver key.
// A device keeps its slot (and its driver key's values) across reinstalls;
// a new device takes the next free slot of its class.
#include "platform/kernel/registry/reg_file.h"
#include "platform/win32/device_store_internal.h"
#include "platform/win32/pnp_install_internal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace win32host::detail {
namespace {

constexpr const char* kClassKeyRoot =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\";

std::string next_slot(const std::vector<InstalledDevice>& devices, const std::string& class_guid,
                      std::size_t skip) {
    long highest = -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string& path = devices[i].driver_key_path;
        if (i == skip || devices[i].class_guid != class_guid || path.size() < 4) {
            continue;
        }
        highest = std::max(highest, std::strtol(path.c_str() + path.size() - 4, nullptr, 10));
    }
    char slot[24];
    std::snprintf(slot, sizeof slot, "%04ld", highest + 1);
    return slot;
}

std::string lower_case(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The values the platform itself writes into a driver key at install.
void write_platform_values(hk::RegistryKey& key, const InfInstallPlan& plan,
                           const PnpRequest& request) {
    key.set_string("DriverDesc", plan.description);
    key.set_string("ProviderName", plan.provider);
    if (!plan.driver_date.empty()) {
        key.set_string("DriverDate", plan.driver_date);
    }
    if (!plan.driver_version.empty()) {
        key.set_string("DriverVersion", plan.driver_version);
    }
    key.set_string("InfPath", request.inf_host_path.filename().string());
    key.set_string("InfSection", plan.install_section_base);
    const std::string decoration = plan.install_section.substr(plan.install_section_base.size());
    if (!decoration.empty()) {
        key.set_string("InfSectionExt", decoration);
    }
    key.set_string("MatchingDeviceId", lower_case(plan.matching_id));
}

InstalledDevice device_record(const InfInstallPlan& plan, const PnpRequest& request) {
    InstalledDevice device;
    device.hardware_id = request.hardware_id;
    device.description = plan.description;
    device.manufacturer = plan.manufacturer;
    device.inf_path = request.inf_path;
    device.inf_host_path = request.inf_host_path;
    device.inf_section = plan.install_section;
    device.class_name = plan.class_name;
    device.class_guid = plan.class_guid;
    device.provider = plan.provider;
    device.driver_date = plan.driver_date;
    device.driver_version = plan.driver_version;
    device.service = plan.service.name;
    device.service_type = plan.service.service_type;
    device.start_type = plan.service.start_type;
    device.error_control = plan.service.error_control;
    device.driver_file = plan.service.driver_file;
    for (const InfCopyFile& file : plan.files) {
        if (inf_names_equal(file.destination_name, plan.service.driver_file)) {
            device.driver_file_source = file.source_path;
        }
    }
    return device;
}

std::optional<std::size_t> find_device(const std::vector<InstalledDevice>& devices,
                                       const std::string& hardware_id) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (inf_names_equal(devices[i].hardware_id, hardware_id)) {
            return i;
        }
    }
    return std::nullopt;
}

PnpInstallReport store_failure(const PnpRequest& request, const std::string& message) {
    return pnp_refusal(request, ERROR_WRITE_FAULT, "device store: " + message);
}

} // namespace

PnpInstallReport install_into_store(const InfInstallPlan& plan, const PnpRequest& request,
                                    const std::filesystem::path& store_dir) {
    detail::StoreLock lock(store_dir, true);
    if (lock.error()) {
        return store_failure(request, lock.error()->message);
    }
    auto devices = detail::read_devices_locked(store_dir);
    if (!devices) {
        return store_failure(request, devices.error().message);
    }
    InstalledDevice device = device_record(plan, request);
    const std::optional<std::size_t> existing = find_device(devices.value(), request.hardware_id);
    std::shared_ptr<hk::RegistryKey> key;
    if (existing) {
        const InstalledDevice& old = devices.value()[*existing];
        if ((request.flags & INSTALLFLAG_FORCE) == 0 &&
            inf_names_equal(old.inf_path, request.inf_path) &&
            old.driver_date == plan.driver_date && old.driver_version == plan.driver_version) {
            return pnp_refusal(request, ERROR_NO_MORE_ITEMS,
                               request.hardware_id + " already has this driver from " +
                                   request.inf_path + " (INSTALLFLAG_FORCE installs it again)");
        }
        if (old.class_guid == plan.class_guid) {
            auto old_key = load_driver_key(old);
            if (!old_key) {
                return store_failure(request, old_key.error().message);
            }
            key = old_key.value();
            device.driver_key_path = old.driver_key_path;
            device.driver_key_file = old.driver_key_file;
        }
    }
    if (key == nullptr) {
        const std::string slot =
            next_slot(devices.value(), plan.class_guid, existing.value_or(devices->size()));
        key = hk::RegistryKey::create_root(slot);
        device.driver_key_path = kClassKeyRoot + plan.class_guid + "\\" + slot;
        device.driver_key_file = detail::driver_key_file_for(store_dir, plan.class_guid, slot);
    }
    write_platform_values(*key, plan, request);
    apply_addreg(*key, plan.add_reg);
    std::error_code ec;
    std::filesystem::create_directories(device.driver_key_file.parent_path(), ec);
    if (auto saved = hk::save_reg_file(device.driver_key_file, *key, device.driver_key_path);
        !saved) {
        return store_failure(request, saved.error().to_string());
    }
    std::filesystem::path replaced_key_file;
    if (existing) {
        replaced_key_file = devices.value()[*existing].driver_key_file;
        devices.value()[*existing] = device;
    } else {
        devices->push_back(device);
    }
    if (auto error = detail::write_devices_locked(store_dir, devices.value())) {
        return store_failure(request, error->message);
    }
    if (!replaced_key_file.empty() && replaced_key_file != device.driver_key_file) {
        std::filesystem::remove(replaced_key_file, ec);
    }
    PnpInstallReport report;
    report.succeeded = true;
    report.hardware_id = request.hardware_id;
    report.inf_path = request.inf_path;
    report.notes = plan.notes;
    report.message = "installed " + request.hardware_id + " from " + request.inf_path +
                     " (service " + device.service + ", driver key " + device.driver_key_path + ")";
    return report;
}

} // namespace win32host::detail
