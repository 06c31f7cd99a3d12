// The four status queries. Their reads are not checked; a failed read reads as
// zeros, so an answer never comes from an earlier call's bytes.
#include "demod/nxt_library.h"
#include "demod/nxt_primitives.h"
#include "demod/nxt_registers.h"

static VOID ReadStatusRegisters(TunerDeviceExtension* ext, UCHAR reg, UCHAR count, PUCHAR buffer) {
    RtlZeroMemory(buffer, count);
    // A failed transfer may have stored some bytes of its last attempt.
    if (!NxtReadReg(ext, NxtContext.i2cAddress, reg, count, buffer))
        RtlZeroMemory(buffer, count);
}

BOOLEAN NxtIsLocked(TunerDeviceExtension* ext) {
    UCHAR mode;
    UCHAR lockBits;
    ReadStatusRegisters(ext, NXT_REG_MODE, 1, &mode);
    if (mode & 0x02) {
        ReadStatusRegisters(ext, NXT_REG_VSB_LOCK, 1, &lockBits);
        lockBits &= 0x0E;
    } else {
        ReadStatusRegisters(ext, NXT_REG_QAM_LOCK, 1, &lockBits);
        lockBits &= 0x02;
    }
    return lockBits != 0 ? TRUE : FALSE;
}

LONG NxtGetSignalQuality(TunerDeviceExtension* ext) {
    UCHAR raw[2];
    NxtWriteRegBytes(ext, NXT_REG_QUALITY_PREPARE, 1, 0x38);
    ReadStatusRegisters(ext, NXT_REG_QUALITY, 2, raw);
    LONG rawValue = (LONG)raw[0] * 256 + raw[1];
    if (!NxtIsLocked(ext))
        return 0;
    return 0x7FFF - rawValue;
}

ULONG NxtReadErrorCount(TunerDeviceExtension* ext) {
    UCHAR count = 0;
    NxtWriteReg(ext, NxtContext.i2cAddress, NXT_REG_ERROR_PREPARE, 1, &count);
    ReadStatusRegisters(ext, NXT_REG_ERROR_COUNT, 1, &count);
    return count;
}

UCHAR NxtGetModeBits(TunerDeviceExtension* ext) {
    UCHAR mode;
    ReadStatusRegisters(ext, NXT_REG_MODE, 1, &mode);
    return mode & 0x03;
}
