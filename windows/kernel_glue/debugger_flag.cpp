// Whether a kernel debugger is attached. Our declarations read the flag
// through HkKdDebuggerEnabled() so that the host kernel can attach and detach
// a debugger in tests; in a Windows image the same call reads the BOOLEAN
// that ntoskrnl.exe exports as data, through the image's import slot.
#include "platform/include/nt_kernel.h"

extern "C" __declspec(dllimport) BOOLEAN KdDebuggerEnabled;

extern "C" BOOLEAN NTAPI HkKdDebuggerEnabled(VOID) {
    // Read at every call: the flag changes when a debugger attaches later.
    return *static_cast<volatile BOOLEAN*>(&KdDebuggerEnabled);
}
