// The tuner driver's side of the demodulator: its reset line, its setup, and
// the tracking thread that follows an ATSC signal.
#pragma once

#include "tuner/tuner_extension.h"

#define DEMOD_RESET_GPIO_PIN_MASK 0x08
#define DEMOD_RESET_LOW_MS 100
#define DEMOD_RESET_RECOVERY_MS 500

// Pulses the demodulator's reset on GPIO pin 3; TRUE when both writes went out.
BOOL DemodResetChip(PTunerDeviceExtension ext);

// Hook points for the demodulator control library. Until it is built into
// the image they only report that ATSC signal tracking is unavailable.
VOID DemodNxtWaveSetup(PTunerDeviceExtension ext);
VOID DemodTrackingThreadInit(PTunerDeviceExtension ext);
// Stops the tracking thread and returns once it has ended; called only while
// bTrackingRunning is 1.
VOID DemodNxtWaveExit(PTunerDeviceExtension ext);
// Whether the demodulator reports lock (the status property in ATSC mode).
BOOL DemodIsLocked(PTunerDeviceExtension ext);
