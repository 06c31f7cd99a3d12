// A driver-wide object with a constructor: without a C++ runtime nobody
// would run it, so the image check must refuse the image.
#include "platform/include/nt_kernel.h"

struct StartupCounter {
    StartupCounter() { DbgPrint("constructed\n"); }
};

StartupCounter Counter;
