// Register reads and writes of the demodulator. Each is one call into the I2C
// layer, which holds the image's bus mutex for the whole transfer and has
// already retried it; a failure is only printed, callers go on.
#include "demod/nxt_primitives.h"
#include "demod/nxt_print.h"

#include <stdarg.h>

BOOLEAN NxtReadReg(TunerDeviceExtension* ext, UCHAR address, UCHAR reg, UCHAR count,
                   PUCHAR buffer) {
    if (I2CReadRegister(NxtI2CInterface(ext), NxtPhysicalDevice(ext), address, reg, buffer,
                        count) != 0)
        return TRUE;
    NxtPrint("I2CReadRegister() failed\n");
    return FALSE;
}

BOOLEAN NxtWriteReg(TunerDeviceExtension* ext, UCHAR address, UCHAR reg, UCHAR count,
                    PUCHAR buffer) {
    if (I2CWriteRegister(NxtI2CInterface(ext), NxtPhysicalDevice(ext), address, reg, buffer,
                         count) != 0)
        return TRUE;
    NxtPrint("I2CWriteRegister() failed\n");
    return FALSE;
}

BOOLEAN NxtWriteRegBytes(TunerDeviceExtension* ext, UCHAR reg, ULONG count, ...) {
    UCHAR bytes[NXT_WRITE_BYTES_MAX] = {};
    if (count > NXT_WRITE_BYTES_MAX) {
        // The local buffer holds 12 bytes; a longer list would overrun it.
        NxtPrint("NxtWriteRegBytes(): count %ld above 12, nothing written\n", (LONG)count);
        return FALSE;
    }
    va_list values;
    va_start(values, count);
    for (UCHAR i = 0; i < count; i++)
        bytes[i] = (UCHAR)va_arg(values, int);
    va_end(values);
    return NxtWriteReg(ext, NxtContext.i2cAddress, reg, count, bytes);
}

UCHAR NxtGetI2CAddress(VOID) {
    return NXT_I2C_ADDRESS;
}
