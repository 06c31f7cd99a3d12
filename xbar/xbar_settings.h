// The crossbar's settings under the device's "DriverData" key: the last video
// source, which survives restarts, and the kind of audio hardware.
#pragma once

#include "xbar/xbar_extension.h"

// At device initialization: the video route from LastVideoSource (checked:
// anything but a video input becomes the tuner video), the audio route muted,
// ulAudioType from AudioType (0 when missing).
VOID ReadRegistryValues(PHW_STREAM_REQUEST_BLOCK pSrb);

// After every accepted route: LastVideoSource = the video route.
VOID WriteRegistryValues(PHW_STREAM_REQUEST_BLOCK pSrb);
