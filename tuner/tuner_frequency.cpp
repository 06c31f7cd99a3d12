// Frequency and mode requests. The demodulator's tracking thread also uses
// the I2C bus and the demodulator, so a running thread is stopped before the
// tuner is written, in whatever mode, and by any switch away from ATSC; in
// ATSC mode it is started again once the new frequency stands.
#include "tuner/tuner_frequency.h"

#include "tuner/tuner_band_words.h"
#include "tuner/tuner_caps.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_demod.h"
#include "tuner/tuner_pll.h"
#include "tuner/tuner_tracking_flags.h"

static BOOL IsAtscMode(PTunerDeviceExtension ext) {
    return ext->ulTunerMode == KSPROPERTY_TUNER_MODE_ATSC;
}

static USHORT AtscBandWord(PTunerDeviceExtension ext, ULONG Frequency) {
    if (Frequency < TUNER_LOW_BAND_TOP)
        return ext->usLowBandCntrl;
    if (Frequency <= TUNER_ATSC_MID_BAND_TOP)
        return ext->usMidBandCntrl;
    return ext->usHighBandCntrl;
}

// FALSE for a frequency outside the advertised range, which has no band.
static BOOL TvBandWord(PTunerDeviceExtension ext, ULONG Frequency, PUSHORT Word) {
    if (Frequency < TUNER_MIN_FREQUENCY || Frequency > TUNER_MAX_FREQUENCY)
        return FALSE;
    if (Frequency <= TUNER_LOW_BAND_TOP)
        *Word = ext->usLowBandCntrl;
    else if (Frequency <= TUNER_TV_MID_BAND_TOP)
        *Word = ext->usMidBandCntrl;
    else
        *Word = ext->usHighBandCntrl;
    return TRUE;
}

BOOL TunerSetFrequency(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    TUNER_TRACE("TunerSetFrequency(%ld)\n", Frequency);

    USHORT word = 0;
    if (IsAtscMode(ext)) {
        word = AtscBandWord(ext, Frequency);
    } else if (!TvBandWord(ext, Frequency, &word)) {
        TUNER_TRACE("TunerSetFrequency(): %lu Hz is outside the tuning range\n", Frequency);
        pSrb->Status = STATUS_INVALID_PARAMETER;
        return FALSE;
    }

    // The tracking thread has ended before the tuner is touched. Outside ATSC
    // one can still run: a mode the driver does not act on (TV-only tuner,
    // an unknown mode) left it going.
    if (TrackingFlagRead(&ext->bTrackingRunning) == 1)
        DemodNxtWaveExit(ext);

    if (!TunerProgramFrequency(pSrb, Frequency, word)) {
        pSrb->Status = STATUS_UNSUCCESSFUL;
        return FALSE;
    }

    ext->ulCurrentFrequency = Frequency;
    if (IsAtscMode(ext))
        DemodTrackingThreadInit(ext);
    return TRUE;
}

// Analog TV is tuned by its picture carrier 45.75 MHz below the oscillator;
// the digital modes by the middle of the channel at 44 MHz, every brand alike.
static VOID SetIntermediateFrequencyByMode(PTunerDeviceExtension ext) {
    if (ext->ulTunerMode == KSPROPERTY_TUNER_MODE_TV) {
        ext->ulIntermediateFreq = TUNER_IF_NTSC;
        ext->ulStrategy = KS_TUNER_STRATEGY_PLL;
    } else {
        ext->ulIntermediateFreq = TUNER_IF_ATSC;
        ext->ulStrategy = KS_TUNER_STRATEGY_DRIVER_TUNES;
    }
}

static VOID SwitchPhilips1236DMode(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    SetIntermediateFrequencyByMode(ext);
    if (ext->ulTunerMode != KSPROPERTY_TUNER_MODE_TV) {
        // The demodulator is reset and set up once for the life of the device;
        // a failed reset is tried again at the next switch.
        if (ext->bDemodResetDone == 0) {
            // After a failed reset a thread may be tracking already; the chip's
            // reset and NxtInit must not run under it.
            if (TrackingFlagRead(&ext->bTrackingRunning))
                DemodNxtWaveExit(ext);
            DemodResetChip(ext);
            DemodNxtWaveSetup(ext);
        }
    }
    TunerSetPhilips1236DCntrlBytes(pSrb);
}

VOID TunerSetTunerMode(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    TUNER_TRACE("TunerSetTunerMode()\n");

    // Tracking belongs to ATSC alone: whatever the tuner makes of the new
    // mode, the thread must not go on driving the chips under it.
    if (!IsAtscMode(ext) && TrackingFlagRead(&ext->bTrackingRunning))
        DemodNxtWaveExit(ext);

    if (ext->ulModesSupported == KSPROPERTY_TUNER_MODE_TV) {
        // The mode the client set stays stored.
        TUNER_TRACE("Tuner mode TV only supported\n");
        return;
    }
    // Only the Philips 1236D resets the demodulator and changes its band
    // words with the mode; the intermediate frequency follows the mode on
    // every brand. The tuner itself is reprogrammed at the next frequency request.
    if (ext->ulTunerBrand == TUNER_BRAND_PHILIPS_1236D)
        SwitchPhilips1236DMode(pSrb);
    else
        SetIntermediateFrequencyByMode(ext);
}
