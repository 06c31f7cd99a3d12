#include "platform/win32/device_store_internal.h"
#include "platform/kernel/files/replace_file.h"
#include "platform/kernel/registry/reg_file.h"
#include "platform/win32/inf_file.h"
#include "platform/win32/win32_settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace win32host {
namespace detail {
namespace {

constexpr int kStoreFormat = 1;

using nlohmann::json;

json to_json(const InstalledDevice& d, const std::filesystem::path& store_dir) {
    return json{
        {"hardware_id", d.hardware_id},
        {"description", d.description},
        {"manufacturer", d.manufacturer},
        {"inf_path", d.inf_path},
        {"inf_host_path", d.inf_host_path.string()},
        {"inf_section", d.inf_section},
        {"class", d.class_name},
        {"class_guid", d.class_guid},
        {"provider", d.provider},
        {"driver_date", d.driver_date},
        {"driver_version", d.driver_version},
        {"service", d.service},
        {"service_type", d.service_type},
        {"start_type", d.start_type},
        {"error_control", d.error_control},
        {"driver_file", d.driver_file},
        {"driver_file_source", d.driver_file_source.string()},
        {"driver_key", d.driver_key_path},
        {"driver_key_file", d.driver_key_file.lexically_relative(store_dir).generic_string()},
    };
}

// A DWORD field: a negative or larger number is damage, not a value to wrap.
std::uint32_t dword_of(const json& j, const char* name) {
    const json& value = j.at(name);
    if (!value.is_number_integer() || (value.is_number_integer() && !value.is_number_unsigned()) ||
        value.get<std::uint64_t>() > UINT32_MAX)
        throw std::runtime_error(std::string(name) + " " + value.dump() +
                                 " is not a number from 0 to 4294967295");
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

InstalledDevice from_json(const json& j, const std::filesystem::path& store_dir) {
    InstalledDevice d;
    d.hardware_id = j.at("hardware_id").get<std::string>();
    d.description = j.at("description").get<std::string>();
    d.manufacturer = j.at("manufacturer").get<std::string>();
    d.inf_path = j.at("inf_path").get<std::string>();
    d.inf_host_path = j.at("inf_host_path").get<std::string>();
    d.inf_section = j.at("inf_section").get<std::string>();
    d.class_name = j.at("class").get<std::string>();
    d.class_guid = j.at("class_guid").get<std::string>();
    d.provider = j.at("provider").get<std::string>();
    d.driver_date = j.at("driver_date").get<std::string>();
    d.driver_version = j.at("driver_version").get<std::string>();
    d.service = j.at("service").get<std::string>();
    d.service_type = dword_of(j, "service_type");
    d.start_type = dword_of(j, "start_type");
    d.error_control = dword_of(j, "error_control");
    d.driver_file = j.at("driver_file").get<std::string>();
    d.driver_file_source = j.at("driver_file_source").get<std::string>();
    d.driver_key_path = j.at("driver_key").get<std::string>();
    const std::filesystem::path key_file(j.at("driver_key_file").get<std::string>());
    if (key_file.empty() || key_file.is_absolute() ||
        key_file.lexically_normal().string().rfind("..", 0) == 0) {
        throw std::runtime_error("driver_key_file \"" + key_file.string() +
                                 "\" lies outside the store");
    }
    d.driver_key_file = store_dir / key_file;
    if (d.hardware_id.empty() || d.service.empty()) {
        throw std::runtime_error("a device record without hardware_id or service");
    }
    return d;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

} // namespace

StoreLock::StoreLock(const std::filesystem::path& store_dir, bool exclusive) {
    std::error_code ec;
    if (exclusive) {
        std::filesystem::create_directories(store_dir, ec);
        if (ec) {
            error_ = StoreError{"cannot create the device store " + store_dir.string() + ": " +
                                ec.message()};
            return;
        }
    } else if (!std::filesystem::is_directory(store_dir, ec)) {
        return; // nothing to read, nothing to lock
    }
    const std::filesystem::path lock_file = store_dir / kDeviceStoreLockFile;
    fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 && !exclusive) {
        fd_ = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        error_ = StoreError{"cannot open " + lock_file.string() + ": " + errno_text(errno)};
        return;
    }
    int result;
    do {
        result = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = StoreError{"cannot lock " + lock_file.string() + ": " + errno_text(errno)};
    }
}

StoreLock::~StoreLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Outcome<std::vector<InstalledDevice>, StoreError>
read_devices_locked(const std::filesystem::path& store_dir) {
    const std::filesystem::path file = store_dir / kDeviceStoreFile;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return std::vector<InstalledDevice>{};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return StoreError{"cannot read " + file.string()};
    }
    std::vector<InstalledDevice> devices;
    try {
        const json root = json::parse(in);
        if (root.at("format").get<int>() != kStoreFormat) {
            return StoreError{file.string() + ": unknown store format " + root.at("format").dump()};
        }
        for (const json& entry : root.at("devices")) {
            devices.push_back(from_json(entry, store_dir));
        }
    } catch (const std::exception& e) {
        return StoreError{file.string() + " is damaged: " + e.what()};
    }
    return devices;
}

std::optional<StoreError> write_devices_locked(const std::filesystem::path& store_dir,
                                               const std::vector<InstalledDevice>& devices) {
    json list = json::array();
    for (const InstalledDevice& device : devices) {
        list.push_back(to_json(device, store_dir));
    }
    const json root{{"format", kStoreFormat}, {"devices", list}};
    const std::filesystem::path file = store_dir / kDeviceStoreFile;
    if (auto failed = hostfiles::replace_file(file, root.dump(2) + "\n"))
        return StoreError{std::move(failed->message)};
    return std::nullopt;
}

std::filesystem::path driver_key_file_for(const std::filesystem::path& store_dir,
                                          const std::string& class_guid, const std::string& slot) {
    return store_dir / "Class" / class_guid / (slot + ".reg");
}

} // namespace detail

std::filesystem::path default_device_store_dir() {
    return win32_settings().device_store_dir;
}

Outcome<std::vector<InstalledDevice>, StoreError>
read_device_store(const std::filesystem::path& store_dir) {
    detail::StoreLock lock(store_dir, false);
    if (lock.error()) {
        return *lock.error();
    }
    return detail::read_devices_locked(store_dir);
}

std::optional<StoreError> with_store_locked(
    const std::filesystem::path& store_dir,
    const std::function<std::optional<StoreError>(const std::vector<InstalledDevice>&)>& work) {
    detail::StoreLock lock(store_dir, true);
    if (lock.error())
        return *lock.error();
    auto devices = detail::read_devices_locked(store_dir);
    if (!devices)
        return devices.error();
    return work(devices.value());
}

Outcome<std::vector<InstalledDevice>, StoreError> read_device_store() {
    return read_device_store(default_device_store_dir());
}

std::optional<std::string> driver_key_disagreement(const InstalledDevice& device,
                                                   const hk::RegistryKey& key) {
    const struct {
        const char* value;
        std::string recorded;
    } checks[] = {{"DriverVersion", device.driver_version},
                  {"DriverDate", device.driver_date},
                  {"InfPath", device.inf_host_path.filename().string()}};
    for (const auto& check : checks) {
        if (check.recorded.empty())
            continue;
        const std::optional<std::string> held = key.get_string(check.value);
        if (held != check.recorded)
            return device.driver_key_file.string() + " holds " + check.value + " \"" +
                   held.value_or("") + "\" where devices.json records \"" + check.recorded +
                   "\" for " + device.hardware_id + " (an install did not finish)";
    }
    return std::nullopt;
}

Outcome<std::shared_ptr<hk::RegistryKey>, StoreError>
load_driver_key(const InstalledDevice& device) {
    auto contents = hk::read_reg_file(device.driver_key_file);
    if (!contents) {
        return StoreError{contents.error().to_string()};
    }
    if (!inf_names_equal(contents->key_path, device.driver_key_path)) {
        return StoreError{device.driver_key_file.string() + " holds " + contents->key_path +
                          ", not the device's driver key " + device.driver_key_path};
    }
    return contents->key;
}

} // namespace win32host
