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
#include "platform/win32/inf_install_plan.h"
#include "platform/win32/path_mapping.h"
#include "platform/win32/pnp_errors.h"
#include "platform/win32/pnp_install_internal.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace win32host {
namespace {

using detail::pnp_refusal;
using detail::PnpRequest;

PnpInstallReport inf_refusal(const PnpRequest& request, const InfError& error) {
    return pnp_refusal(request, error.code, request.inf_path + ": " + error.to_string(),
                       error.line);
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

PnpInstallReport install(const PnpRequest& request, const Win32Settings& settings) {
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
    return detail::install_into_store(plan.value(), request, settings.device_store_dir);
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

} // namespace win32host

using namespace win32host;
using namespace win32host::detail;

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId,
                                                          LPCSTR FullInfPath, DWORD InstallFlags,
                                                          PBOOL bRebootRequired) {
    record_call(describe(HardwareId, FullInfPath, InstallFlags));
    const Win32Settings settings = win32_settings();
    if (bRebootRequired != nullptr) {
        *bRebootRequired = FALSE; // nothing here ever waits for a restart
    }
    PnpRequest request;
    request.hardware_id = HardwareId ? HardwareId : "";
    request.inf_path = FullInfPath ? FullInfPath : "";
    request.flags = InstallFlags;
    if (request.hardware_id.empty() || FullInfPath == nullptr) {
        return finish_pnp_request(
            pnp_refusal(request, ERROR_INVALID_PARAMETER, "no hardware id or no INF path given"),
            settings);
    }
    if ((InstallFlags & ~INSTALLFLAG_BITS) != 0) {
        return finish_pnp_request(
            pnp_refusal(request, ERROR_INVALID_FLAGS, "unknown install flags"), settings);
    }
    if (!is_full_path(request.inf_path)) {
        return finish_pnp_request(
            pnp_refusal(request, ERROR_INVALID_PARAMETER,
                        "\"" + request.inf_path + "\" is not a full path (X:\\...)"),
            settings);
    }
    DWORD error = ERROR_SUCCESS;
    if (!windows_to_host_path(request.inf_path, settings.drives, request.inf_host_path, error)) {
        return finish_pnp_request(pnp_refusal(request, error, request.inf_path + ": no such path"),
                                  settings);
    }
    return finish_pnp_request(install(request, settings), settings);
}
