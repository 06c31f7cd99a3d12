// Band control words: the PLL's control byte (high byte) and band-switch byte
// (low byte), one word per band, chosen by the tuner module and, on the
// Philips 1236D, by the antenna input and the mode.
#pragma once

#include "tuner/tuner_extension.h"

VOID TunerSetCntrlBytes(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID TunerSetPhilips1236DCntrlBytes(PHW_STREAM_REQUEST_BLOCK pSrb);

// A change of antenna input, after the property handler stored it.
VOID TunerSetTunerInput(PHW_STREAM_REQUEST_BLOCK pSrb);
