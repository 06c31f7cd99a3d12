// NxtStart and the stop request. NxtStart runs on the tracking thread only and
// holds startMutex for the whole operation, tracking loops included; NxtStop
// and the hooks take no lock and may be called from any thread.
#include "demod/nxt_operations.h"
#include "demod/nxt_print.h"

// How long a refused NxtStart waits, so that a tracking thread started on a
// demodulator that was never set up does not spin through its cycle.
#define NXT_REFUSED_START_PAUSE_MS 250

static VOID InitializeStartMutexOnce(VOID) {
    // Only one tracking thread exists at a time, so the lazy set-up needs no lock.
    if (NxtContext.mutexReady == 0) {
        ExInitializeFastMutex(&NxtContext.startMutex);
        NxtContext.mutexReady = 1;
    }
}

VOID NxtStart(TunerDeviceExtension* ext, ULONG mode, NxtChannel* channel) {
    PAGED_CODE();
    NxtPrint("NxtStart()\n");
    if (NxtContext.i2cAddress == 0) {
        // Without NxtInit every access would go to bus address 0x00.
        NxtPrint("NxtStart(): demodulator not set up, operation %ld refused\n", (LONG)mode);
        NxtDelay(NXT_REFUSED_START_PAUSE_MS);
        NxtPrint("Exiting NxtStart()\n");
        return;
    }

    InitializeStartMutexOnce();
    ExAcquireFastMutex(&NxtContext.startMutex);
    NxtContext.startMode = mode;
    NxtContext.channel = channel;
    NxtDispatch(ext);
    ExReleaseFastMutex(&NxtContext.startMutex);
    NxtPrint("Exiting NxtStart()\n");
}

VOID NxtDispatch(TunerDeviceExtension* ext) {
    NxtChannel* channel = NxtContext.channel;
    switch (NxtContext.startMode) {
    case NXT_MODE_DIRECT:
        DirectTune(ext, channel);
        break;
    case NXT_MODE_TERR:
        ConfigTerr(ext, channel, 0);
        break;
    case NXT_MODE_AUTO:
        ConfigAuto(ext, channel);
        break;
    case NXT_MODE_TRACK:
        ActiveTracking(ext, channel);
        break;
    case NXT_MODE_TERR_TABLE:
        ConfigTerr(ext, channel, 1);
        break;
    default:
        break;
    }
}

VOID NxtStop(VOID) {
    NxtPrint("NxtStop()\n");
    NxtSetStopRequest(1);
}

VOID NxtClearStopRequest(VOID) {
    NxtSetStopRequest(0);
}

VOID NxtOnChannelLock(VOID) {
    NxtPrint("NxtOnChannelLock()\n");
}

VOID NxtOnChannelLoss(VOID) {
    NxtPrint("NxtOnChannelLoss()\n");
    NxtStop();
}
