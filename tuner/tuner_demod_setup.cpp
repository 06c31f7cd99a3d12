// The demodulator library's setup, its lock query for the status property and
// its release. The library keeps one driver-wide context; this device may use
// it only once its own setup has run NxtInit on it, since an unprepared
// context would send every register access to bus address 0x00.
#include "tuner/tuner_demod.h"

#include "demod/nxt_library.h"
#include "tuner/tuner_debug.h"

// NxtConfigOutput options of this card.
#define DEMOD_OUTPUT_A 1
#define DEMOD_OUTPUT_B 1
#define DEMOD_OUTPUT_C 0
#define DEMOD_OUTPUT_D 1

VOID DemodNxtWaveSetup(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodNxtWaveSetup()\n");
    NxtInit(ext);
    NxtSoftReset(ext);
    NxtConfigOutput(ext, DEMOD_OUTPUT_A, DEMOD_OUTPUT_B, DEMOD_OUTPUT_C, DEMOD_OUTPUT_D);
    ext->bDemodSetupDone = 1;
}

BOOL DemodIsLocked(PTunerDeviceExtension ext) {
    if (!ext->bDemodSetupDone)
        return FALSE;
    return NxtIsLocked(ext) ? TRUE : FALSE;
}

VOID DemodRelease(PTunerDeviceExtension ext) {
    // Only the device that prepared the library gives its pool back.
    if (ext->bDemodSetupDone)
        NxtRelease();
}
