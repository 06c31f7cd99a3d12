// Frequency and mode requests of the tuner property set.
#pragma once

#include "tuner/tuner_extension.h"

// Band limits of a frequency request, Hz. ATSC splits mid and high at 453 MHz,
// analog TV at 454 MHz.
#define TUNER_LOW_BAND_TOP 160000000UL
#define TUNER_ATSC_MID_BAND_TOP 453000000UL
#define TUNER_TV_MID_BAND_TOP 454000000UL

// Programs Frequency (Hz); FALSE, with the request failed, when it could not.
BOOL TunerSetFrequency(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency);

// Applies the mode the property handler stored in ulTunerMode.
VOID TunerSetTunerMode(PHW_STREAM_REQUEST_BLOCK pSrb);
