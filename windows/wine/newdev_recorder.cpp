// A stand-in for newdev.dll under wine, loaded instead of wine's own (the
// test runs with WINEDLLOVERRIDES=newdev=n and this DLL beside
// alvenor.exe). It records every UpdateDriverForPlugAndPlayDevicesA call
// and can hold the caller or refuse a call, as the environment says:
//   ALVENOR_RECORD     file that receives one line per event:
//                        call|<pid>|<n>|<hardware id>|<INF path>|<flags>|<parent>|<reboot flag
//                        given> hold|<pid>   release|<pid>   hold-timeout|<pid>
//   ALVENOR_HOLD       the first call waits until this file exists (up to 60 s)
//   ALVENOR_FAIL_CALL  the n-th call (from 1) returns FALSE
#include "windows/wine/wine_helper_api.h"

namespace {

DWORD CallCount = 0;

BOOL ReadSetting(LPCSTR name, LPSTR value, DWORD size) {
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    return length > 0 && length < size;
}

void Record(const LineText& line) {
    CHAR path[MAX_PATH];
    if (!ReadSetting("ALVENOR_RECORD", path, sizeof(path)))
        return;
    // Appends are atomic between the processes of a test.
    const HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.text, line.used, &written, NULL);
    CloseHandle(file);
}

void RecordEvent(LPCSTR what) {
    LineText line;
    line.add(what);
    line.add("|");
    line.add_number(GetCurrentProcessId());
    line.add("\r\n");
    Record(line);
}

void HoldIfAsked() {
    CHAR release[MAX_PATH];
    if (!ReadSetting("ALVENOR_HOLD", release, sizeof(release)))
        return;
    RecordEvent("hold");
    for (int waited = 0; waited < 3000; ++waited) {
        if (GetFileAttributesA(release) != INVALID_FILE_ATTRIBUTES) {
            RecordEvent("release");
            return;
        }
        Sleep(20);
    }
    RecordEvent("hold-timeout");
}

DWORD FailingCall() {
    CHAR text[16];
    if (!ReadSetting("ALVENOR_FAIL_CALL", text, sizeof(text)))
        return 0;
    DWORD value = 0;
    for (LPCSTR c = text; *c >= '0' && *c <= '9'; ++c)
        value = value * 10 + (DWORD)(*c - '0');
    return value;
}

} // namespace

extern "C" BOOL WINAPI RecordUpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId,
                                                                LPCSTR FullInfPath,
                                                                DWORD InstallFlags,
                                                                PBOOL bRebootRequired) {
    const DWORD n = ++CallCount;
    LineText line;
    line.add("call|");
    line.add_number(GetCurrentProcessId());
    line.add("|");
    line.add_number(n);
    line.add("|");
    line.add(HardwareId);
    line.add("|");
    line.add(FullInfPath);
    line.add("|");
    line.add_number(InstallFlags);
    line.add(hwndParent == NULL ? "|no-parent|" : "|parent|");
    line.add(bRebootRequired != NULL ? "reboot-flag" : "no-reboot-flag");
    line.add("\r\n");
    Record(line);
    if (n == 1)
        HoldIfAsked();
    return n == FailingCall() ? FALSE : TRUE;
}
