// Where the demodulator control library joins the tuner driver. It is not
// built into this image yet: the setup says so, an ATSC frequency request
// programs the tuner and starts no tracking thread, and no thread ever runs
// for DemodNxtWaveExit to stop. Replace these bodies when the library lands.
#include "tuner/tuner_demod.h"

#include "tuner/tuner_debug.h"

VOID DemodNxtWaveSetup(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodNxtWaveSetup()\n");
    TUNER_TRACE("DemodNxtWaveSetup(): demodulator control not built in, ATSC tracking "
                "unavailable\n");
}

VOID DemodTrackingThreadInit(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodTrackingThreadInit()\n");
    TUNER_TRACE("DemodTrackingThreadInit(): demodulator control not built in, no tracking "
                "thread\n");
}

VOID DemodNxtWaveExit(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodNxtWaveExit()\n");
    // Nothing was started, so there is nothing to wait for.
    ext->bTrackingRunning = 0;
}

BOOL DemodIsLocked(PTunerDeviceExtension ext) {
    return FALSE;
}
