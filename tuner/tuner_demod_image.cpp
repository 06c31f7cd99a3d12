// The parts of the device extension the demodulator library reads. The
// library knows the extension only by name, so that it depends on the tuner
// image through its own narrow header rather than on the tuner's layout.
#include "demod/nxt_platform.h"
#include "tuner/tuner_extension.h"

PDEVICE_OBJECT NxtPhysicalDevice(TunerDeviceExtension* ext) {
    return ext->pPhysicalDeviceObject;
}

PDEVICE_OBJECT NxtRealPhysicalDevice(TunerDeviceExtension* ext) {
    return ext->pRealPhysicalDeviceObject;
}

I2CInterfaceRecord* NxtI2CInterface(TunerDeviceExtension* ext) {
    return &ext->I2CInterface;
}
