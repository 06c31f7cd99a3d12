// Every message of the library goes out as two debug prints, the tuner's trace
// prefix and then the body, and only when the image's DebugLevel is 0 or more.
#pragma once

#include "demod/nxt_platform.h"

#define NxtPrint(...)                                                                              \
    do {                                                                                           \
        if (DebugLevel >= 0) {                                                                     \
            DbgPrint("plimtor: ");                                                                 \
            DbgPrint(__VA_ARGS__);                                                                 \
        }                                                                                          \
    } while (0)
