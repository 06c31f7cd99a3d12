// An installer that calls a KERNEL32 function neither it declares nor the
// C runtime needs.
#include "platform/win32/win32_api.h"

extern "C" WIN32_IMPORT DWORD WINAPI GetTickCount(void);

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd) {
    return (int)(GetTickCount() & 1);
}
