// The two QAM start programs. They share one register list and differ in a
// handful of values, in the priority window of the first stepped write and in
// their closing steps. Neither prints anything.
#include "demod/nxt_operations.h"
#include "demod/nxt_registers.h"

typedef struct _QamProgram {
    UCHAR reg01; // makes NxtIsLocked look at register 0xB1
    UCHAR reg03;
    UCHAR rateWord[5];
    UCHAR reg51;
    UCHAR reg90;
    UCHAR regC0;
    UCHAR reg42;
    BOOLEAN raiseAroundFirstStep;
} QamProgram;

// The rate words stand in the ratio of the Annex B symbol rates of the two
// constellations (5.360537 and 5.056941 MBd).
static const QamProgram Qam256Program = {
    0x01, 0x1B, {0x00, 0x4F, 0x8A, 0xCA, 0xDD}, 0x18, 0x02, 0x00, 0x46, TRUE};
static const QamProgram Qam64Program = {
    0x00, 0x22, {0x00, 0x4B, 0x09, 0x89, 0xC4}, 0x1C, 0x03, 0x04, 0x36, FALSE};

// Steps 1 to 5: reset pulse, mode, cleared step words and the rate word.
static VOID QamModeAndRate(TunerDeviceExtension* ext, const QamProgram* program) {
    NxtChipReset(ext);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_00, 1, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_MODE, 1, program->reg01);
    NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_02, 1, 0x45);
    NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_03, 2, program->reg03, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_MODE_SETUP_07, 1, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_18, 1, 0x80);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_19, 2, 0x00, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_1B, 2, 0x00, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_1D, 2, 0x00, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_1F, 2, 0x00, 0x00);
    const UCHAR* rate = program->rateWord;
    NxtWriteRegBytes(ext, NXT_REG_RATE_WORD, 5, rate[0], rate[1], rate[2], rate[3], rate[4]);
}

// Steps 6 to 8: acquisition control and the equalizer set-up.
static VOID QamAcquisitionControl(TunerDeviceExtension* ext, const QamProgram* program) {
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0x04);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_41, 1, 0x07);
    NxtWriteRegBytes(ext, NXT_REG_TAP_LAYOUT, 1, 0x08);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_45, 2, 0x04, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_CONTROL_WORD_4C, 2, 0x00, 0x80);
    NxtWriteRegBytes(ext, NXT_REG_CONTROL_WORD_4E, 2, 0x00, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_5D, 1, 0x06);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_5D, 1, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_51, 1, program->reg51);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_52, 2, 0x06, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_TAP_INDEX, 1, 0x8F);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_84, 1, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_5C, 1, 0x0B);
}

// Steps 9 to 12: the QAM back end and the output block.
static VOID QamBackEnd(TunerDeviceExtension* ext, const QamProgram* program) {
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_90, 1, program->reg90);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_A0, 1, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_A1, 1, 0x0A);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_A2, 1, 0x35);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_A4, 2, 0x00, 0x12);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_B0, 1, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_QAM_LOCK, 1, 0x32);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_B2, 1, 0x84);
    NxtWriteRegBytes(ext, NXT_REG_QAM_SETUP_C0, 1, program->regC0);
    NxtWriteRegBytes(ext, NXT_REG_ERROR_PREPARE, 1, 0x06);
    NxtWriteRegBytes(ext, NXT_REG_START_SETUP_D1, 1, 0xFF);
    // The QAM output block is written register by register, not from outputConfig.
    NxtWriteRegBytes(ext, NXT_REG_OUTPUT_CONFIG, 1, 0x71);
    NxtWriteRegBytes(ext, NXT_REG_OUTPUT_CONFIG_BYTE(1), 1, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_OUTPUT_CONFIG_BYTE(3), 1, 0x03);
    NxtWriteRegBytes(ext, NXT_REG_OUTPUT_CONFIG_BYTE(4), 1, 0xA5);
    NxtWriteRegBytes(ext, NXT_REG_OUTPUT_CONFIG_BYTE(5), 2, 0x00, 0x0A);
}

// Steps 13 to 18: the stepped writes of registers 0x19-0x1C.
static VOID QamStepWrites(TunerDeviceExtension* ext, const QamProgram* program) {
    NxtDelay(1);
    if (program->raiseAroundFirstStep)
        NxtRaisePriority();
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_19, 2, 0x61, 0xA8);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_1B, 2, 0x00, 0x64);
    if (program->raiseAroundFirstStep)
        NxtRestorePriority();
    NxtDelay(3);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xC4);
    NxtDelay(1);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, program->reg42, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xC4);
    NxtDelay(3);
    NxtRaisePriority();
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_19, 2, 0x09, 0xC4);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_1B, 2, 0x00, 0x0A);
    NxtDelay(7);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_19, 2, 0x04, 0xC4);
    NxtWriteRegBytes(ext, NXT_REG_STEP_WORD_1B, 2, 0x00, 0x04);
    NxtRestorePriority();
}

VOID go_QAM256(TunerDeviceExtension* ext, NxtChannel* channel) {
    NxtLock(NxtContext.lockObjectB);
    QamModeAndRate(ext, &Qam256Program);
    QamAcquisitionControl(ext, &Qam256Program);
    QamBackEnd(ext, &Qam256Program);
    QamStepWrites(ext, &Qam256Program);
    NxtDelay(7);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xE0);
    NxtDelay(1);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xE1);
    NxtDelay(5);
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, 0x36, 0x00);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xE3);
    NxtWriteRegBytes(ext, NXT_REG_QUALITY_PREPARE, 1, 0x38);
    NxtUnlock(NxtContext.lockObjectB);
}

VOID go_QAM64(TunerDeviceExtension* ext, NxtChannel* channel) {
    NxtLock(NxtContext.lockObjectB);
    QamModeAndRate(ext, &Qam64Program);
    QamAcquisitionControl(ext, &Qam64Program);
    QamBackEnd(ext, &Qam64Program);
    QamStepWrites(ext, &Qam64Program);
    NxtDelay(1);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xC0);
    NxtDelay(5);
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, 0xD3);
    NxtUnlock(NxtContext.lockObjectB);
}
