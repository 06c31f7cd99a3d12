// The tuner driver's side of the demodulator: its reset line, its setup, and
// the tracking thread that follows an ATSC signal through the demodulator
// control library.
#pragma once

#include "tuner/tuner_extension.h"

#define DEMOD_RESET_GPIO_PIN_MASK 0x08
#define DEMOD_RESET_LOW_MS 100
#define DEMOD_RESET_RECOVERY_MS 500

// Pulses the demodulator's reset on GPIO pin 3; TRUE when both writes went out.
BOOL DemodResetChip(PTunerDeviceExtension ext);

// Prepares the library (NxtInit, which also reads TrackingTimeMilliSec) and
// the chip (soft reset, output configuration). Request path, no thread running.
VOID DemodNxtWaveSetup(PTunerDeviceExtension ext);

// Starts the tracking thread unless one runs or the demodulator was never set
// up on this device. A failed thread creation is silent.
VOID DemodTrackingThreadInit(PTunerDeviceExtension ext);
// The tracking thread's body: the library's operations in their cycle until
// bStopTracking is found set.
VOID NTAPI DemodTrackingThread(PVOID StartContext);
// Stops the tracking thread and returns once it has ended, its thread object
// included; called only while bTrackingRunning is 1.
VOID DemodNxtWaveExit(PTunerDeviceExtension ext);
// Waits for the end of the thread whose object is referenced, if any, and
// releases the reference.
VOID DemodReleaseTrackingThread(PTunerDeviceExtension ext);

// Whether the demodulator reports lock (the status property in ATSC mode);
// FALSE without asking the chip when the library was never set up.
BOOL DemodIsLocked(PTunerDeviceExtension ext);

// Gives the library's pool back at uninitialization, once no thread runs.
VOID DemodRelease(PTunerDeviceExtension ext);
