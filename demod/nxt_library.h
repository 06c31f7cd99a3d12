// The demodulator control library as the tuner driver sees it: the channel
// record its tracking thread owns, the operation codes of NxtStart, the setup
// calls, the stop request and the lock query. The library drives the 8VSB/QAM
// demodulator at bus address 0x14 through the tuner's I2C interface.
#pragma once

#include "demod/nxt_context.h"

// Operation codes of NxtStart.
#define NXT_MODE_DIRECT 0     // DirectTune: restart from what an earlier acquisition measured
#define NXT_MODE_TERR 1       // ConfigTerr: 8VSB search, built-in coefficients
#define NXT_MODE_AUTO 2       // ConfigAuto: 256-QAM, then 64-QAM, then 8VSB
#define NXT_MODE_TRACK 3      // ActiveTracking: watch the channel until it is lost
#define NXT_MODE_TERR_TABLE 4 // ConfigTerr loading coefTable

// Called once the chip has been through its GPIO reset, before any tracking
// thread exists: fills NxtContext, reads TrackingTimeMilliSec, wakes the chip.
// A second call gives the first pair of lock objects back before it takes a
// new pair.
VOID NxtInit(TunerDeviceExtension* ext);
// Stop request plus the chip's soft reset pulse; leaves stopRequest set.
VOID NxtSoftReset(TunerDeviceExtension* ext);
// Output options of the chip (the tuner driver passes 1, 1, 0, 1).
VOID NxtConfigOutput(TunerDeviceExtension* ext, ULONG a, ULONG b, ULONG c, ULONG d);

// Runs one operation on the caller's channel record and returns when it is
// done or when the stop request is set. Tracking thread only, PASSIVE_LEVEL.
// Refused (nothing touched) before NxtInit.
VOID NxtStart(TunerDeviceExtension* ext, ULONG mode, NxtChannel* channel);

// Asks the running operation to end. Any thread.
VOID NxtStop(VOID);
// The library's two hooks; the tuner driver calls the loss hook to end the
// tracking thread's running NxtStart.
VOID NxtOnChannelLock(VOID);
VOID NxtOnChannelLoss(VOID);
// Clears the stop request left by NxtSoftReset or by a previous thread; the
// tuner driver calls it before it creates a tracking thread.
VOID NxtClearStopRequest(VOID);

// Gives the lock objects back to the pool. Any time after the tracking thread
// has ended; safe to call twice and before NxtInit.
VOID NxtRelease(VOID);

// 1 when the demodulator holds the channel: register 0x5E for the 8VSB
// program, register 0xB1 for the QAM programs. Any thread, no lock taken.
BOOLEAN NxtIsLocked(TunerDeviceExtension* ext);
