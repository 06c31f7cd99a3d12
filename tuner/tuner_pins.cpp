#include "tuner/tuner_pins.h"

static constexpr KSPIN_MEDIUM TunerMedium(const GUID& set) {
    KSPIN_MEDIUM medium = {};
    medium.Set = set;
    medium.Id = 0;
    medium.Flags = 0;
    return medium;
}

constinit const KSPIN_MEDIUM TunerPinMediums[2] = {TunerMedium(TUNER_VIDEO_MEDIUM_SET),
                                                   TunerMedium(TUNER_TVAUDIO_MEDIUM_SET)};

constinit const BOOL TunerPinDirections[2] = {TRUE, TRUE};
