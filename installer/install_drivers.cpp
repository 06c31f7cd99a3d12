#include "installer/install_drivers.h"
#include "installer/inf_path.h"
#include "installer/installer_strings.h"

namespace {

// The INF counts as absent when its path could not be built.
BOOL InfPresent(LPCSTR infPath) {
    if (infPath[0] == '\0') {
        return FALSE;
    }
    WIN32_FIND_DATAA findData;
    const HANDLE search = FindFirstFileA(infPath, &findData);
    if (search == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    FindClose(search);
    return TRUE;
}

BOOL InstallFor(LPCSTR hardwareId, LPCSTR infPath, BOOL* rebootRequired) {
    return UpdateDriverForPlugAndPlayDevicesA(NULL, hardwareId, infPath, INSTALLFLAG_FORCE,
                                              rebootRequired);
}

int InstallCaptureDriver(LPCSTR directory, BOOL* rebootRequired) {
    CHAR infPath[INSTALLER_PATH_BUFFER_CHARS];
    BuildInfPath(directory, CAPTURE_DRIVER_INF, infPath, INSTALLER_PATH_BUFFER_CHARS);
    if (!InfPresent(infPath)) {
        return INSTALL_INF_MISSING;
    }
    if (!InstallFor(CAPTURE_VIDEO_HARDWARE_ID, infPath, rebootRequired) ||
        !InstallFor(CAPTURE_AUDIO_HARDWARE_ID, infPath, rebootRequired)) {
        return INSTALL_FAILED;
    }
    return INSTALL_SUCCEEDED;
}

int InstallOneDriver(LPCSTR directory, LPCSTR infName, LPCSTR hardwareId, BOOL* rebootRequired) {
    CHAR infPath[INSTALLER_PATH_BUFFER_CHARS];
    BuildInfPath(directory, infName, infPath, INSTALLER_PATH_BUFFER_CHARS);
    if (!InfPresent(infPath)) {
        return INSTALL_INF_MISSING;
    }
    if (!InstallFor(hardwareId, infPath, rebootRequired)) {
        return INSTALL_FAILED;
    }
    return INSTALL_SUCCEEDED;
}

} // namespace

int InstallDrivers(void) {
    CHAR directory[INSTALLER_PATH_BUFFER_CHARS] = {0};
    BOOL rebootRequired = FALSE;

    // A directory that does not fit the buffer leaves it unfilled: then no INF
    // path can be built, and every INF counts as absent.
    const DWORD length = GetCurrentDirectoryA(INSTALLER_PATH_BUFFER_CHARS, directory);
    if (length == 0 || length >= INSTALLER_PATH_BUFFER_CHARS) {
        return INSTALL_INF_MISSING;
    }

    int result = InstallCaptureDriver(directory, &rebootRequired);
    if (result != INSTALL_SUCCEEDED) {
        return result;
    }
    result = InstallOneDriver(directory, TUNER_DRIVER_INF, TUNER_HARDWARE_ID, &rebootRequired);
    if (result != INSTALL_SUCCEEDED) {
        return result;
    }
    return InstallOneDriver(directory, CROSSBAR_DRIVER_INF, CROSSBAR_HARDWARE_ID, &rebootRequired);
}
