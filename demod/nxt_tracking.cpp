// Tracking: watching a locked channel until it is lost or a stop is requested.
// Each loop starts as locked, so the lock hook runs only on a return to lock
// and the loss hook only on the first loss; every loop clears the stop request
// when it ends, whatever set it.
#include "demod/nxt_operations.h"
#include "demod/nxt_print.h"
#include "demod/nxt_registers.h"

#define NXT_QUALITY_SAMPLES 8
#define NXT_QUALITY_SAMPLE_MS 50
#define NXT_VSB_QUALITY_THRESHOLD 31743
#define NXT_VSB_LOST_SCORE 5
#define NXT_QAM_POLL_MS 100
#define NXT_QAM64_QUALITY_THRESHOLD 32720

VOID ActiveTracking(TunerDeviceExtension* ext, NxtChannel* channel) {
    NxtPrint("ActiveTracking()\n");
    switch (channel->modFormat) {
    case MOD_FORMAT_QAM64:
        trackQAM64(ext, channel);
        break;
    case MOD_FORMAT_QAM256:
        trackQAM256(ext, channel);
        break;
    case MOD_FORMAT_8VSB:
        trackVSB(ext, channel);
        break;
    default:
        break;
    }
}

static LONG SumQualitySamples(TunerDeviceExtension* ext) {
    LONG sum = 0;
    for (ULONG i = 0; i < NXT_QUALITY_SAMPLES; i++) {
        sum += NxtGetSignalQuality(ext) >> 3;
        NxtDelay(NXT_QUALITY_SAMPLE_MS);
    }
    return sum;
}

// On a very clean signal the two lowest fields of the equalizer word are
// raised to at least m (3 when bit 1 of register 0x40 is set, else 2) and the
// word is written back to the chip and into the channel record.
static VOID RaiseEqualizerFields(TunerDeviceExtension* ext, NxtChannel* channel, UCHAR r40) {
    NxtLock(NxtContext.lockObjectB);
    NxtWriteRegBytes(ext, NXT_REG_CONTROL_WORD_4C, 2, 0x00, 0x80);
    ULONG m = ((r40 & 0x02) | 0x04) >> 1;
    if ((channel->eqWord & 0x38) < m * 8)
        channel->eqWord = (channel->eqWord & 0xFFC7) | (m * 8);
    if ((channel->eqWord & 0x07) < m)
        channel->eqWord = (channel->eqWord & 0xFFF8) | m;
    NxtWriteRegBytes(ext, NXT_REG_EQUALIZER_WORD, 2, (UCHAR)((channel->eqWord >> 8) & 0xFF),
                     (UCHAR)(channel->eqWord & 0xFF));
    NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, r40 | 0x80);
    NxtUnlock(NxtContext.lockObjectB);
}

static LONG UpdateErrorScore(LONG score, ULONG errors) {
    if (errors > 250)
        return score + 2;
    if (errors > 50)
        return score + 1;
    return score > 0 ? score - 1 : score;
}

static VOID ReportLock(BOOLEAN locked, LONG* wasLocked) {
    if (locked) {
        if (*wasLocked == 0)
            NxtOnChannelLock();
        *wasLocked = 1;
    } else {
        if (*wasLocked == 1)
            NxtOnChannelLoss();
        *wasLocked = 0;
    }
}

static VOID PollStatusBits(TunerDeviceExtension* ext) {
    LONG wasLocked = 1;
    LONG score = 0;
    while (NxtStopRequested() == 0) {
        NxtDelay(NxtContext.trackingTimeMs);
        score = UpdateErrorScore(score, NxtReadErrorCount(ext));
        if (NxtIsLocked(ext) && score <= NXT_VSB_LOST_SCORE) {
            ReportLock(TRUE, &wasLocked);
        } else {
            NxtPrint("Signal is Not Locked\n");
            score = NXT_VSB_LOST_SCORE;
            ReportLock(FALSE, &wasLocked);
        }
    }
}

VOID trackVSB(TunerDeviceExtension* ext, NxtChannel* channel) {
    NxtPrint("trackVSB()\n");
    UCHAR r40 = 0;
    NxtReadReg(ext, NxtContext.i2cAddress, NXT_REG_ACQUISITION_CONTROL, 1, &r40);
    if (SumQualitySamples(ext) > NXT_VSB_QUALITY_THRESHOLD)
        RaiseEqualizerFields(ext, channel, r40);
    // Discarded: the read starts a fresh count.
    NxtReadErrorCount(ext);
    NxtPrint("In status bit tracking loop\n");
    PollStatusBits(ext);
    NxtSetStopRequest(0);
    NxtPrint("Exiting status bit tracking loop\n");
}

VOID trackQAM256(TunerDeviceExtension* ext, NxtChannel* channel) {
    LONG wasLocked = 1;
    while (NxtStopRequested() == 0) {
        ReportLock(NxtIsLocked(ext), &wasLocked);
        NxtDelay(NXT_QAM_POLL_MS);
    }
    NxtSetStopRequest(0);
}

// Switches register 0x40 and the 0x4C control word by signal quality on every
// poll; r40 carries over from one poll to the next.
VOID trackQAM64(TunerDeviceExtension* ext, NxtChannel* channel) {
    LONG wasLocked = 1;
    UCHAR r40 = 0;
    NxtReadReg(ext, NxtContext.i2cAddress, NXT_REG_ACQUISITION_CONTROL, 1, &r40);
    while (NxtStopRequested() == 0) {
        if (NxtGetSignalQuality(ext) > NXT_QAM64_QUALITY_THRESHOLD) {
            r40 = (UCHAR)((r40 & 0xCF) | 0x80);
            NxtWriteRegBytes(ext, NXT_REG_CONTROL_WORD_4C, 2, 0x01, 0x00);
        } else {
            r40 = (UCHAR)((r40 & 0xDF) | 0x90);
            NxtWriteRegBytes(ext, NXT_REG_CONTROL_WORD_4C, 2, 0x00, 0x80);
        }
        NxtWriteRegBytes(ext, NXT_REG_ACQUISITION_CONTROL, 1, r40);
        ReportLock(NxtIsLocked(ext), &wasLocked);
        NxtDelay(NXT_QAM_POLL_MS);
    }
    NxtSetStopRequest(0);
}
