// What the library takes from the rest of the tuner image: the device
// extension (only pPhysicalDeviceObject, pRealPhysicalDeviceObject and
// I2CInterface are used), the I2C register transfers, the registry calls and
// the image's DebugLevel.
#pragma once

#include "platform/include/nt_kernel.h"
#include "shared/bti2c.h"
#include "shared/registry_access.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_extension.h"
