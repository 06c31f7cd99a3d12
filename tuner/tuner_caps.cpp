// Every capability the property set reports comes from the tuner type read at
// initialization; the ATSC-capable type starts in the mode it was registered in.
#include "tuner/tuner_caps.h"

typedef struct _TUNER_TYPE_CAPS {
    ULONG ulStandardsSupported;
    ULONG ulNumberOfInputs;
    ULONG ulModesSupported;
} TUNER_TYPE_CAPS;

#define TUNER_TYPE_FIRST 1
#define TUNER_TYPE_LAST 5
#define TUNER_TYPE_NTSC_ATSC 5

static const TUNER_TYPE_CAPS TunerTypeCaps[TUNER_TYPE_LAST] = {
    {KS_AnalogVideo_NTSC_M, 1, KSPROPERTY_TUNER_MODE_TV},
    {KS_AnalogVideo_NTSC_M_J, 1, KSPROPERTY_TUNER_MODE_TV},
    {KS_AnalogVideo_PAL_B, 1, KSPROPERTY_TUNER_MODE_TV},
    {KS_AnalogVideo_PAL_I, 1, KSPROPERTY_TUNER_MODE_TV},
    {KS_AnalogVideo_NTSC_M, 2, KSPROPERTY_TUNER_MODE_TV | KSPROPERTY_TUNER_MODE_ATSC},
};

static const ULONG TunerTypeIntermediateFreq[TUNER_TYPE_LAST] = {
    TUNER_IF_NTSC, TUNER_IF_NTSC_JAPAN, TUNER_IF_PAL, TUNER_IF_PAL, TUNER_IF_NTSC};

static VOID ClearCapabilities(PTunerDeviceExtension ext) {
    ext->ulStandardsSupported = 0;
    ext->ulMinFrequency = 0;
    ext->ulMaxFrequency = 0;
    ext->ulTuningGranularity = 0;
    ext->ulNumberOfInputs = 0;
    ext->ulSettlingTime = 0;
    ext->ulStrategy = KS_TUNER_STRATEGY_PLL;
    ext->ulIntermediateFreq = 0;
}

BOOL TunerSetCapabilities(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    ClearCapabilities(ext);

    if (ext->ulTunerType < TUNER_TYPE_FIRST || ext->ulTunerType > TUNER_TYPE_LAST)
        return FALSE;

    const TUNER_TYPE_CAPS* caps = &TunerTypeCaps[ext->ulTunerType - TUNER_TYPE_FIRST];
    ext->ulStandardsSupported = caps->ulStandardsSupported;
    ext->ulNumberOfInputs = caps->ulNumberOfInputs;
    ext->ulModesSupported = caps->ulModesSupported;
    ext->ulIntermediateFreq = TunerTypeIntermediateFreq[ext->ulTunerType - TUNER_TYPE_FIRST];

    // The ATSC-capable tuner tunes digital channels itself.
    if (ext->ulTunerType == TUNER_TYPE_NTSC_ATSC && ext->ulTunerMode != KSPROPERTY_TUNER_MODE_TV) {
        ext->ulIntermediateFreq = TUNER_IF_ATSC;
        ext->ulStrategy = KS_TUNER_STRATEGY_DRIVER_TUNES;
    }

    ext->bTunerCapsValid = 1;
    ext->ulMinFrequency = TUNER_MIN_FREQUENCY;
    ext->ulMaxFrequency = TUNER_MAX_FREQUENCY;
    ext->ulTuningGranularity = TUNER_TUNING_GRANULARITY;
    ext->ulSettlingTime = TUNER_SETTLING_TIME_MS;
    ext->ulPinCount = TUNER_PIN_COUNT;
    return TRUE;
}
