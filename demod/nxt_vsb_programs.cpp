// The four 8VSB restart programs. Each is a fixed list of register writes with
// pauses between certain steps and a raised thread priority around the stepped
// writes of registers 0x19-0x20; the arguments only pick optional steps and
// supply the equalizer word and the last value of register 0x40.
#include "demod/nxt_operations.h"
#include "demod/nxt_print.h"
#include "demod/nxt_registers.h"

static VOID WriteCoefTable(TunerDeviceExtension* ext) {
    NxtWriteReg(ext, NxtContext.i2cAddress, NXT_REG_COEFFICIENTS, sizeof(NxtContext.coefTable),
                NxtContext.coefTable);
}

// The co-channel coefficient set and register 0x18.
static VOID WriteCochannelCoefficients(TunerDeviceExtension* ext) {
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(0), 2, 0x02, 0xB9);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(1), 2, 0x01, 0x05);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(2), 2, 0x01, 0x8A);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(3), 2, 0x01, 0x3B);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(4), 2, 0x03, 0x9B);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(5), 2, 0x00, 0x5B);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(6), 2, 0x02, 0x0A);
    NxtWriteRegBytes(ext, NXT_REG_COEFFICIENT(7), 2, 0x02, 0x3C);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_18, 1, 0x0C);
}

static VOID WriteOutputConfig(TunerDeviceExtension* ext) {
    NxtWriteReg(ext, NxtContext.i2cAddress, NXT_REG_OUTPUT_CONFIG, sizeof(NxtContext.outputConfig),
                NxtContext.outputConfig);
}

static VOID WriteWord(TunerDeviceExtension* ext, UCHAR reg, USHORT word) {
    NxtWriteRegBytes(ext, reg, 2, (UCHAR)(word >> 8), (UCHAR)(word & 0xFF));
}

// The four 16-bit words at 0x19, 0x1B, 0x1D and 0x1F, high byte first.
static VOID WriteStepWords(TunerDeviceExtension* ext, USHORT w19, USHORT w1B, USHORT w1D,
                           USHORT w1F) {
    WriteWord(ext, NXT_REG_STEP_WORD_19, w19);
    WriteWord(ext, NXT_REG_STEP_WORD_1B, w1B);
    WriteWord(ext, NXT_REG_STEP_WORD_1D, w1D);
    WriteWord(ext, NXT_REG_STEP_WORD_1F, w1F);
}

static VOID WriteFirstStep(TunerDeviceExtension* ext) {
    WriteStepWords(ext, 0x61A8, 0x0064, 0x61A8, 0x0064);
}

static VOID WriteSecondStep(TunerDeviceExtension* ext) {
    WriteStepWords(ext, 0x09C4, 0x000A, 0x09C4, 0x000A);
}

static VOID WriteEqualizerSetup(TunerDeviceExtension* ext, UCHAR r44, UCHAR r51) {
    NxtWriteRegBytes(ext, NXT_REG_TAP_LAYOUT, 1, r44);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_51, 1, r51);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_52, 2, 0x06, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_TAP_INDEX, 1, 0x93);
}

static VOID WriteControlWords(TunerDeviceExtension* ext, USHORT w4C, USHORT w4E) {
    WriteWord(ext, NXT_REG_CONTROL_WORD_4C, w4C);
    WriteWord(ext, NXT_REG_CONTROL_WORD_4E, w4E);
}

// Steps 1 to 18, shared by the four programs. The co-channel restart has its
// own 0x03 word and always writes its own coefficient set instead of coefTable.
static VOID VsbCommonBeginning(TunerDeviceExtension* ext, BOOLEAN cochannel, UCHAR setup,
                               UCHAR table) {
    NxtChipReset(ext);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_00, 1, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_MODE, 1, 0x13);
    NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_02, 1, NxtContext.reg02Value);
    if (cochannel)
        NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_03, 2, 0x18, 0x00);
    else
        NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_03, 2, 0x20, 0x58);
    NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_07, 1, 0xC0);
    if (cochannel)
        WriteCochannelCoefficients(ext);
    else if (table)
        WriteCoefTable(ext);
    NxtWriteRegBytes(ext, NXT_REG_RATE_WORD, 5, 0x00, 0x4A, 0xC0, 0x10, 0x9C);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_41, 1, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_45, 2, 0x00, 0x80);
    if (setup) {
        NxtWriteRegBytes(ext, NXT_REG_VSB_SETUP_47, 1, 0xF0);
        NxtWriteRegBytes(ext, NXT_REG_VSB_SETUP_48, 1, 0x01);
        NxtWriteRegBytes(ext, NXT_REG_VSB_SETUP_49, 1, 0x04);
        NxtWriteRegBytes(ext, NXT_REG_VSB_SETUP_4A, 2, 0x00, 0x1E);
    }
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_84, 1, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_5C, 1, 0x0B);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_D1, 1, 0xFF);
    WriteOutputConfig(ext);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_5D, 1, 0x06);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_5D, 1, 0x00);
}

VOID EqualReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR final, UCHAR moving,
                  UCHAR setup, UCHAR table) {
    NxtPrint("EqualReStart()\n");
    NxtLock(NxtContext.lockObjectB);
    VsbCommonBeginning(ext, FALSE, setup, table);

    NxtRaisePriority();
    WriteFirstStep(ext);
    NxtDelay(5);
    WriteSecondStep(ext);
    NxtDelay(5);
    WriteStepWords(ext, 0x0400, 0x0001, 0x0100, 0x0000);
    NxtRestorePriority();
    NxtDelay(5);

    WriteEqualizerSetup(ext, 0x10, 0x2B);
    WriteControlWords(ext, 0x0080, 0x0000);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(5);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, high, low);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(5);
    if (moving)
        WriteControlWords(ext, 0x0080, 0x0001);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xE9);
    NxtDelay(5);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, final);
    if (moving) {
        WriteWord(ext, NXT_REG_STEP_WORD_1D, 0x0000);
        WriteWord(ext, NXT_REG_STEP_WORD_1F, 0x0000);
    }

    NxtUnlock(NxtContext.lockObjectB);
}

VOID cochannelReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR setup) {
    NxtPrint("cochannelReStart()\n");
    NxtLock(NxtContext.lockObjectB);
    VsbCommonBeginning(ext, TRUE, setup, 0);

    NxtRaisePriority();
    WriteFirstStep(ext);
    NxtDelay(3);
    WriteSecondStep(ext);
    NxtRestorePriority();
    NxtDelay(1);

    WriteEqualizerSetup(ext, 0x10, 0x28);
    WriteControlWords(ext, 0x0080, 0x0000);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(1);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, 0x26, 0xC0);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(5);
    WriteWord(ext, NXT_REG_STEP_WORD_19, 0x0400);
    WriteWord(ext, NXT_REG_STEP_WORD_1B, 0x0001);
    NxtDelay(5);
    WriteWord(ext, NXT_REG_CONTROL_WORD_4C, 0x0020);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, high, low);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEB);

    NxtUnlock(NxtContext.lockObjectB);
}

VOID staticReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR final, UCHAR table) {
    NxtLock(NxtContext.lockObjectB);
    VsbCommonBeginning(ext, FALSE, 0, table);

    NxtRaisePriority();
    WriteFirstStep(ext);
    NxtRestorePriority();
    NxtDelay(3);

    WriteEqualizerSetup(ext, 0x00, 0x28);
    WriteControlWords(ext, 0x0080, 0x0000);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(1);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, 0x26, 0xC0);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(3);
    NxtRaisePriority();
    WriteSecondStep(ext);
    NxtRestorePriority();
    NxtDelay(10);
    WriteWord(ext, NXT_REG_CONTROL_WORD_4C, 0x0020);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, high, low);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, final);

    NxtUnlock(NxtContext.lockObjectB);
}

VOID dynamicReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR final, UCHAR table) {
    NxtLock(NxtContext.lockObjectB);
    VsbCommonBeginning(ext, FALSE, 0, table);

    NxtRaisePriority();
    WriteFirstStep(ext);
    NxtDelay(3);
    WriteSecondStep(ext);
    NxtRestorePriority();
    NxtDelay(3);

    WriteEqualizerSetup(ext, 0x00, 0x2B);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(5);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, high, low);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEC);
    NxtDelay(5);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xEB);
    NxtDelay(5);
    WriteControlWords(ext, 0x0080, 0x0000);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, final);
    WriteWord(ext, NXT_REG_STEP_WORD_1F, 0x0000);

    NxtUnlock(NxtContext.lockObjectB);
}
