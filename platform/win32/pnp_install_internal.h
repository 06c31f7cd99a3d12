// The Plug and Play installer stand-in's steps, shared by its files.
#pragma once

#include "platform/win32/device_store.h"
#include "platform/win32/inf_install_plan.h"
#include "platform/win32/pnp_install_report.h"
#include "platform/win32/win32_settings.h"

#include <filesystem>
#include <string>

namespace win32host::detail {

struct PnpRequest {
    std::string hardware_id;
    std::string inf_path; // as the caller gave it
    DWORD flags = 0;
    std::filesystem::path inf_host_path;
};

// A refusal of the request, with its error code and reason.
PnpInstallReport pnp_refusal(const PnpRequest& request, DWORD error, std::string message,
                             std::size_t line = 0);

// Records the device and writes its driver key, under the store's lock.
PnpInstallReport install_into_store(const InfInstallPlan& plan, const PnpRequest& request,
                                    const std::filesystem::path& store_dir);

// Keeps the report as the last one, logs it in the store, sets the last error;
// the call's result.
BOOL finish_pnp_request(PnpInstallReport report, const Win32Settings& settings);

} // namespace win32host::detail
