// What the library takes from the tuner image it is built into, and no more:
// the device extension, handed in by pointer and read only through the three
// calls below (the image defines them, where the extension's layout is
// known); the I2C register transfers and registry calls of the bus-access
// library; and the image's DebugLevel.
#pragma once

#include "platform/include/nt_kernel.h"
#include "shared/bti2c.h"
#include "shared/registry_access.h"

typedef struct _TunerDeviceExtension TunerDeviceExtension, *PTunerDeviceExtension;

// The image's debug switch, under its plain name.
extern "C" LONG DebugLevel;

// The device below the tuner, which every bus call goes to.
PDEVICE_OBJECT NxtPhysicalDevice(TunerDeviceExtension* ext);
// The device whose registry key holds the driver's settings.
PDEVICE_OBJECT NxtRealPhysicalDevice(TunerDeviceExtension* ext);
// The I2C interface the capture driver gave the tuner.
I2CInterfaceRecord* NxtI2CInterface(TunerDeviceExtension* ext);
