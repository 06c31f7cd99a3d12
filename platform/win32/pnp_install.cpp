// UpdateDriverForPlugAndPlayDevicesA: the Plug and Play installer stand-in.
// It reads the INF, finds the model serving the hardware identifier, checks
// every section, file and registry line it needs, and only then records the
// device in the device store and writes its driver key. A refusal changes
// nothing and says why (GetLastError, the report, the store's setupapi.log).
//
// The card is taken as present: every hardware identifier asked for names a
// device of this host. Files are not copied; the store records where each lay.
// Without INSTALLFLAG_FORCE, a device already installed from the same INF with
// the same DriverVer is left as it is (ERROR_NO_MORE_ITEMS). A reinstall keeps
// the device's driver key slot and its values, then applies the INF again.
#include "platform/kernel/reg_file.h"
#include "platform/win32/device_store_internal.h"
#include "platform/win32/inf_install_plan.h"
#include "platform/win32/path_mapping.h"
#include "platform/win32/pnp_errors.h"
#include "platform/win32/pnp_install_report.h"
#include "platform/win32/win32_process.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

namespace win32host {
namespace {

constexpr const char* kClassKeyRoot = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\";

std::mutex report_lock;
PnpInstallReport last_report;

struct Request {
    std::string hardware_id;
    std::string inf_path;
    DWORD flags = 0;
    std::filesystem::path inf_host_path;
};

std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void append_log(const std::filesystem::path& store_dir, const PnpInstallReport& report) {
    std::error_code ec;
    std::filesystem::create_directories(store_dir, ec);
    std::ofstream log(store_dir / detail::kDeviceStoreLogFile, std::ios::app);
    if (!log) {
        return; // the log is for people; an install does not fail for it
    }
    log << timestamp() << " " << (report.succeeded ? "ok: " : "refused: ") << report.message;
    if (!report.succeeded) {
        log << " [" << win32_error_name(report.error) << "]";
    }
    log << "\n";
    for (const std::string& note : report.notes) {
        log << "    note: " << note << "\n";
    }
}

BOOL finish(PnpInstallReport report, const Win32Settings& settings) {
    append_log(settings.device_store_dir, report);
    const DWORD error = report.error;
    const bool succeeded = report.succeeded;
    {
        std::lock_guard guard(report_lock);
        last_report = std::move(report);
    }
    SetLastError(error);
    return succeeded ? TRUE : FALSE;
}

PnpInstallReport refusal(const Request& request, DWORD error, std::string message,
                         std::size_t line = 0) {
    PnpInstallReport report;
    report.error = error;
    report.hardware_id = request.hardware_id;
    report.inf_path = request.inf_path;
    report.line = line;
    report.message = std::move(message);
    return report;
}

PnpInstallReport inf_refusal(const Request& request, const InfError& error) {
    return refusal(request, error.code, request.inf_path + ": " + error.to_string(), error.line);
}

Outcome<InfFile, InfError> read_inf(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        return InfError{0, ERROR_FILE_NOT_FOUND, "no such INF file"};
    }
    if (size > kMaxInfFileBytes) {
        return InfError{0, ERROR_FILE_TOO_LARGE,
                        "INF file is larger than " + std::to_string(kMaxInfFileBytes) + " bytes"};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return InfError{0, ERROR_ACCESS_DENIED, "cannot read the INF file"};
    }
    return parse_inf_text(bytes);
}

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

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The values the platform itself writes into a driver key at install.
void write_platform_values(hk::RegistryKey& key, const InfInstallPlan& plan,
                           const Request& request) {
    key.set_string("DriverDesc", plan.description);
    key.set_string("ProviderName", plan.provider);
    if (!plan.driver_date.empty()) {
        key.set_string("DriverDate", plan.driver_date);
    }
    if (!plan.driver_version.empty()) {
        key.set_string("DriverVersion", plan.driver_version);
    }
    key.set_string("InfPath", request.inf_host_path.filename().string());
    key.set_string("InfSection", plan.install_section);
    key.set_string("MatchingDeviceId", lower(plan.matching_id));
}

InstalledDevice device_record(const InfInstallPlan& plan, const Request& request) {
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

PnpInstallReport store_failure(const Request& request, const std::string& message) {
    return refusal(request, ERROR_WRITE_FAULT, "device store: " + message);
}

PnpInstallReport install_into_store(const InfInstallPlan& plan, const Request& request,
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
        if ((request.flags & INSTALLFLAG_FORCE) == 0 && inf_names_equal(old.inf_path, request.inf_path) &&
            old.driver_date == plan.driver_date && old.driver_version == plan.driver_version) {
            return refusal(request, ERROR_NO_MORE_ITEMS,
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
                     " (service " + device.service + ", driver key " + device.driver_key_path +
                     ")";
    return report;
}

PnpInstallReport install(const Request& request, const Win32Settings& settings) {
    auto inf = read_inf(request.inf_host_path);
    if (!inf) {
        return inf_refusal(request, inf.error());
    }
    InfPlanContext context;
    context.architecture = settings.architecture;
    context.inf_folder = request.inf_host_path.parent_path();
    auto plan = plan_inf_install(inf.value(), request.hardware_id, context);
    if (!plan) {
        return inf_refusal(request, plan.error());
    }
    return install_into_store(plan.value(), request, settings.device_store_dir);
}

bool is_full_path(std::string_view path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string describe(LPCSTR hardware_id, LPCSTR inf_path, DWORD flags) {
    char flag_text[16];
    std::snprintf(flag_text, sizeof flag_text, "0x%X", static_cast<unsigned>(flags));
    return std::string("UpdateDriverForPlugAndPlayDevicesA(\"") +
           (hardware_id ? hardware_id : "NULL") + "\", \"" + (inf_path ? inf_path : "NULL") +
           "\", " + flag_text + ")";
}

} // namespace

PnpInstallReport last_pnp_install_report() {
    std::lock_guard guard(report_lock);
    return last_report;
}

} // namespace win32host

using namespace win32host;

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId,
                                                          LPCSTR FullInfPath, DWORD InstallFlags,
                                                          PBOOL bRebootRequired) {
    record_call(describe(HardwareId, FullInfPath, InstallFlags));
    const Win32Settings settings = win32_settings();
    if (bRebootRequired != nullptr) {
        *bRebootRequired = FALSE; // nothing here ever waits for a restart
    }
    Request request;
    request.hardware_id = HardwareId ? HardwareId : "";
    request.inf_path = FullInfPath ? FullInfPath : "";
    request.flags = InstallFlags;
    if (request.hardware_id.empty() || FullInfPath == nullptr) {
        return finish(refusal(request, ERROR_INVALID_PARAMETER,
                              "no hardware id or no INF path given"),
                      settings);
    }
    if ((InstallFlags & ~INSTALLFLAG_BITS) != 0) {
        return finish(refusal(request, ERROR_INVALID_FLAGS, "unknown install flags"), settings);
    }
    if (!is_full_path(request.inf_path)) {
        return finish(refusal(request, ERROR_INVALID_PARAMETER,
                              "\"" + request.inf_path + "\" is not a full path (X:\\...)"),
                      settings);
    }
    DWORD error = ERROR_SUCCESS;
    if (!windows_to_host_path(request.inf_path, settings.drives, request.inf_host_path, error)) {
        return finish(refusal(request, error, request.inf_path + ": no such path"), settings);
    }
    return finish(install(request, settings), settings);
}
