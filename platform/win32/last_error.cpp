// The calling thread's last-error value.
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_settings.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
} // namespace

extern "C" DWORD WINAPI GetLastError(void) {
    return last_error;
}

extern "C" void WINAPI SetLastError(DWORD dwErrCode) {
    last_error = dwErrCode;
}
