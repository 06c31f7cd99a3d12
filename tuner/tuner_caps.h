// Capabilities by tuner type ("TunerType" 1..5).
#pragma once

#include "tuner/tuner_extension.h"

#define TUNER_MIN_FREQUENCY 55250000UL
#define TUNER_MAX_FREQUENCY 801250000UL
#define TUNER_TUNING_GRANULARITY 62500UL
#define TUNER_SETTLING_TIME_MS 150UL

#define TUNER_IF_NTSC 45750000UL
#define TUNER_IF_NTSC_JAPAN 58750000UL
#define TUNER_IF_PAL 38875000UL
#define TUNER_IF_ATSC 44000000UL

// FALSE for an unknown tuner type, with the capability fields left cleared.
BOOL TunerSetCapabilities(PHW_STREAM_REQUEST_BLOCK pSrb);
