// The tuner module's PLL takes four bytes: the divider (high byte first), the
// control byte and the band byte. Once the PLL reports lock the same word goes
// out again with the charge-pump bit cleared, for a quieter loop.
#include "tuner/tuner_pll.h"

#include "shared/bti2c.h"
#include "tuner/tuner_debug.h"

// In ATSC mode the divider aims 1.753 MHz above the channel's lower edge.
#define TUNER_ATSC_CENTER_OFFSET 1753000ULL
#define TUNER_PLL_STEP 62500ULL

VOID TunerDelay(ULONG Milliseconds) {
    LARGE_INTEGER interval;
    interval.QuadPart = -(LONGLONG)Milliseconds * 10000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

BOOL TunerReadStatusByte(PTunerDeviceExtension ext, PUCHAR Status) {
    // A failed read must not leave a stale byte to be taken for the tuner's.
    *Status = 0;
    if (!I2CRead(&ext->I2CInterface, ext->pPhysicalDeviceObject, ext->ucTunerI2CAddress, Status,
                 I2C_CLOCK_STANDARD)) {
        TUNER_TRACE("I2CRead() failed\n");
        return FALSE;
    }
    return TRUE;
}

static BOOL TunerWritePll(PTunerDeviceExtension ext, USHORT Divider, UCHAR Control, UCHAR Band) {
    UCHAR bytes[4] = {(UCHAR)(Divider >> 8), (UCHAR)(Divider & 0xFF), Control, Band};
    return I2CWrite(&ext->I2CInterface, ext->pPhysicalDeviceObject, ext->ucTunerI2CAddress, bytes,
                    4, I2C_CLOCK_STANDARD) != 0;
}

static BOOL TunerWaitForLock(PTunerDeviceExtension ext) {
    for (int poll = 0; poll < TUNER_LOCK_POLLS; ++poll) {
        TunerDelay(1);
        UCHAR status;
        TunerReadStatusByte(ext, &status);
        if (status & TUNER_STATUS_PLL_LOCKED)
            return TRUE;
    }
    return FALSE;
}

// The write and lock wait both modes share; only the first write's failure
// message differs.
static BOOL TunerWritePllAndSettle(PTunerDeviceExtension ext, USHORT Divider, USHORT Cntrl,
                                   PCSTR FirstWriteFailed) {
    UCHAR control = (UCHAR)(Cntrl >> 8);
    UCHAR band = (UCHAR)(Cntrl & 0xFF);

    if (!TunerWritePll(ext, Divider, control, band)) {
        TUNER_TRACE(FirstWriteFailed);
        return FALSE;
    }
    // A PLL that never reports lock is no failure: the first write stands.
    if (!TunerWaitForLock(ext))
        return TRUE;

    if (!TunerWritePll(ext, Divider, (UCHAR)(control & ~TUNER_CONTROL_CHARGE_PUMP), band)) {
        TUNER_TRACE("I2C write failed setting Philips 1236D tuner freq.\n");
        return FALSE;
    }
    return TRUE;
}

BOOL TunerSetFrequencyTV(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency, USHORT Cntrl) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    ULONGLONG ratio = (((ULONGLONG)Frequency + ext->ulIntermediateFreq) * 16) / 1000000;
    return TunerWritePllAndSettle(ext, (USHORT)(ratio & 0xFFFF), Cntrl,
                                  "I2C write failed setting tuner freq.\n");
}

BOOL TunerSetFrequencyATSC(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency, USHORT Cntrl) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    ULONGLONG ratio = ((ULONGLONG)Frequency + TUNER_ATSC_CENTER_OFFSET + ext->ulIntermediateFreq) /
                      TUNER_PLL_STEP;
    return TunerWritePllAndSettle(ext, (USHORT)(ratio & 0xFFFF), Cntrl,
                                  "I2C write failed setting Philips 1236D tuner freq.\n");
}

BOOL TunerProgramFrequency(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency, USHORT Cntrl) {
    if (TunerExtension(pSrb)->ulTunerMode == KSPROPERTY_TUNER_MODE_TV)
        return TunerSetFrequencyTV(pSrb, Frequency, Cntrl);
    return TunerSetFrequencyATSC(pSrb, Frequency, Cntrl);
}
