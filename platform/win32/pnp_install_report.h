// What the Plug and Play installer stand-in did with its last request, for
// people (the store's setupapi.log holds the same lines) and for tests. The
// program that called it sees only TRUE/FALSE and GetLastError.
#pragma once

#include "platform/win32/win32_api.h"

#include <cstddef>
#include <string>
#include <vector>

namespace win32host {

struct PnpInstallReport {
    bool succeeded = false;
    DWORD error = ERROR_SUCCESS; // what GetLastError gave the caller
    std::string hardware_id;
    std::string inf_path;
    std::size_t line = 0; // the INF line at fault, 0 when none
    // "D:\plimtor.inf: line 12: unterminated quoted string", or on success
    // "installed STREAM\plimtor.philips from D:\plimtor.inf (service plimtor, ...)".
    std::string message;
    std::vector<std::string> notes; // directives left to the platform
};

// The report of the calling process's last UpdateDriverForPlugAndPlayDevicesA.
PnpInstallReport last_pnp_install_report();

} // namespace win32host
