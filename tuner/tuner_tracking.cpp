// The tracking thread: at most one per device, started by each successful
// ATSC frequency request and stopped before the tuner is written again, by a
// switch to TV, by paging out and by uninitialization. The stopper sets
// bStopTracking and the library's stop request, then waits without time-out
// for TrackingExitEvent, which the thread signals as it ends, and then for the
// thread object itself: after the event the thread still runs driver code on
// its way to PsTerminateSystemThread, and the driver may be unloaded as soon
// as the stopper returns.
#include "tuner/tuner_demod.h"

#include "demod/nxt_library.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_tracking_flags.h"

#define TRACKING_CYCLE_LENGTH 5

// Acquire, track until lost, acquire again, re-tune quickly from what was
// measured, track; then from the start.
static const ULONG TrackingCycle[TRACKING_CYCLE_LENGTH] = {
    NXT_MODE_TERR, NXT_MODE_TRACK, NXT_MODE_TERR, NXT_MODE_DIRECT, NXT_MODE_TRACK,
};

VOID DemodTrackingThreadInit(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodTrackingThreadInit()\n");
    if (TrackingFlagRead(&ext->bTrackingRunning) == 1) {
        TUNER_TRACE("DemodTrackingThreadInit called when tracking was already running!\n");
        return;
    }
    if (!ext->bDemodSetupDone) {
        // A TV-only tuner set to ATSC, or a tuner module without the
        // demodulator: there is nothing the library could talk to.
        TUNER_TRACE("DemodTrackingThreadInit(): demodulator not set up, tracking not started\n");
        return;
    }

    // A stop left by the previous thread or by the soft reset must not end
    // the new thread's first operation.
    TrackingFlagWrite(&ext->bStopTracking, 0);
    NxtClearStopRequest();

    // A reference left by a thread stopped without its object (none should
    // be) is settled before a new one is taken.
    DemodReleaseTrackingThread(ext);

    HANDLE thread = NULL;
    NTSTATUS status = PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, NULL, NULL, NULL,
                                           DemodTrackingThread, ext);
    if (!NT_SUCCESS(status))
        return;
    TUNER_TRACE("PsCreateSystemThread(): DemodTrackingThread successful\n");
    // Without the reference the stop still has the event; only the wait for
    // the thread's very end is lost.
    PVOID object = NULL;
    if (NT_SUCCESS(
            ObReferenceObjectByHandle(thread, THREAD_ALL_ACCESS, NULL, KernelMode, &object, NULL)))
        ext->pTrackingThread = object;
    else
        TUNER_TRACE("DemodTrackingThreadInit(): no reference to the thread object\n");
    ZwClose(thread);
    TrackingFlagWrite(&ext->bTrackingRunning, 1);
}

VOID DemodReleaseTrackingThread(PTunerDeviceExtension ext) {
    PVOID object = ext->pTrackingThread;
    if (object == NULL)
        return;
    KeWaitForSingleObject(object, Executive, KernelMode, FALSE, NULL);
    ObDereferenceObject(object);
    ext->pTrackingThread = NULL;
}

static VOID RunTrackingCycle(PTunerDeviceExtension ext, NxtChannel* channel) {
    for (;;) {
        for (ULONG step = 0; step < TRACKING_CYCLE_LENGTH; ++step) {
            if (TrackingFlagRead(&ext->bStopTracking))
                return;
            NxtStart(ext, TrackingCycle[step], channel);
        }
    }
}

_IRQL_requires_(PASSIVE_LEVEL) VOID NTAPI DemodTrackingThread(PVOID StartContext) {
    PAGED_CODE();
    PTunerDeviceExtension ext = (PTunerDeviceExtension)StartContext;
    // What the library learns about the channel lives here for the thread's
    // life; nothing of an earlier thread's channel carries over.
    NxtChannel channel;
    RtlZeroMemory(&channel, sizeof(channel));

    TUNER_TRACE("DemodTrackingThread()\n");
    KeClearEvent(&ext->TrackingExitEvent);
    RunTrackingCycle(ext, &channel);

    TrackingFlagWrite(&ext->bTrackingRunning, 0);
    // Said before the stopper is let go: once the event is set the device,
    // and then the driver, may go away, so nothing but the end of the thread
    // follows the signal.
    TUNER_TRACE("Demod Tracking Thread killed\n");
    KeSetEvent(&ext->TrackingExitEvent, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

VOID DemodNxtWaveExit(PTunerDeviceExtension ext) {
    TUNER_TRACE("DemodNxtWaveExit()\n");
    // The thread's own flag first: the library's stop request can be cleared
    // by a tracking loop that ends at the same moment, bStopTracking cannot.
    TrackingFlagWrite(&ext->bStopTracking, 1);
    NxtOnChannelLoss();

    TUNER_TRACE("DemodNxtWaveExit before KeWaitForSingleObject\n");
    KeWaitForSingleObject(&ext->TrackingExitEvent, Executive, KernelMode, FALSE, NULL);
    KeClearEvent(&ext->TrackingExitEvent);
    TUNER_TRACE("DemodNxtWaveExit after KeWaitForSingleObject\n");
    DemodReleaseTrackingThread(ext);
}
