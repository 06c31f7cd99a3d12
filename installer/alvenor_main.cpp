// alvenor: installs the card's capture, tuner and crossbar drivers from the
// INF files in the current directory. One copy runs at a time; it shows no
// window, and its exit code is always 0.
#include "installer/install_drivers.h"
#include "installer/installer_strings.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd) {
    // The handle stays open for the whole run: it is what keeps a second copy out.
    const HANDLE mutex = CreateMutexA(NULL, FALSE, INSTALLER_MUTEX_NAME);
    const DWORD createError = GetLastError(); // before the message box can change it
    if (mutex == NULL) {
        MessageBoxA(NULL, INSTALLER_MUTEX_FAILED_TEXT, INSTALLER_MUTEX_FAILED_CAPTION, MB_OK);
    }
    if (createError == ERROR_ALREADY_EXISTS) {
        ReleaseMutex(mutex);
        return 0;
    }
    InstallDrivers(); // a windowless program: the outcome is not shown
    return 0;
}
