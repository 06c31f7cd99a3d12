// The process's current directory in its Windows form (see path_mapping.h).
#include "platform/win32/path_mapping.h"

#include <cstring>
#include <system_error>

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    win32host::record_call("GetCurrentDirectoryA(" + std::to_string(nBufferLength) + ")");
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::string windows;
    if (ec || !win32host::host_to_windows_path(cwd, win32host::win32_settings().drives, windows)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // As the platform does: the length without the terminator when it fits,
    // otherwise the size needed with the terminator, and the buffer untouched.
    if (lpBuffer == nullptr || windows.size() >= nBufferLength) {
        return static_cast<DWORD>(windows.size() + 1);
    }
    std::memcpy(lpBuffer, windows.c_str(), windows.size() + 1);
    return static_cast<DWORD>(windows.size());
}
