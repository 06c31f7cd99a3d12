// The route state of the crossbar and the rule by which routes are made. A
// video route becomes a video-source command to the capture driver, an audio
// route a switch of the audio hardware; the video route survives restarts in
// the registry.
#pragma once

#include "xbar/xbar_extension.h"

// Input index routed to each output, -1 for none. Driver-wide, under its
// plain name so that a debugger can read it: the video route starts on the
// tuner video, the audio route on the tuner audio, until the settings are read.
extern "C" LONG XBarRoutes[2];

// Whether the route the record names (IndexInputPin to IndexOutputPin) can be
// made: video inputs to the video output, audio inputs and no input to the
// audio output. An index that names no pin cannot be routed.
BOOL CanRoute(PKSPROPERTY_CROSSBAR_ROUTE_S Route);

// KSPROPERTY_CROSSBAR_ROUTE set.
VOID SetXBarRoute(PHW_STREAM_REQUEST_BLOCK pSrb);

// Applies the route state to the hardware at the end of initialization: the
// video route first, then the audio route. The state itself is not changed.
VOID RestoreXBarRoutes(PHW_STREAM_REQUEST_BLOCK pSrb);
