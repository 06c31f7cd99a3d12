// The tuner filter's two output pins, described by mediums alone. The video
// medium is the one the crossbar's tuner video input carries, which is how an
// application joins the two filters.
#pragma once

#include "platform/include/ks_types.h"

// {A19DC0E0-3B39-11D1-905F-0000C0CC16BA}
DEFINE_NT_GUID(TUNER_VIDEO_MEDIUM_SET, 0xA19DC0E0, 0x3B39, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0,
               0xCC, 0x16, 0xBA);
// {A19DC0E1-3B39-11D1-905F-0000C0CC16BA}
DEFINE_NT_GUID(TUNER_TVAUDIO_MEDIUM_SET, 0xA19DC0E1, 0x3B39, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0,
               0xCC, 0x16, 0xBA);

#define TUNER_VIDEO_PIN 0
#define TUNER_TVAUDIO_PIN 1

// Video first, then TV audio; both pins are outputs.
extern const KSPIN_MEDIUM TunerPinMediums[2];
extern const BOOL TunerPinDirections[2];
