// Tuner settings under the device's "DriverData" key, read once per device
// initialization; only the antenna input is written back.
#pragma once

#include "tuner/tuner_extension.h"

// Default "TunerType": NTSC-M, the standard the defaults announce.
#define TUNER_DEFAULT_TYPE 1
#define TUNER_DEFAULT_BRAND TUNER_BRAND_TEMIC
#define TUNER_DEFAULT_I2C_ADDRESS 0xC2
#define TUNER_DEFAULT_MODE KSPROPERTY_TUNER_MODE_TV
#define TUNER_DEFAULT_INPUT TUNER_INPUT_OUTSIDE

// The size of the buffer every setting is read into.
#define TUNER_REGISTRY_VALUE_BUFFER 10

VOID TunerReadRegistryValues(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID TunerSetDefaultValues(PHW_STREAM_REQUEST_BLOCK pSrb);

// Stores ulTunerInput as the REG_DWORD "TunerInput"; nothing when the key
// cannot be opened. The write's result is not looked at.
VOID TunerWriteInputValue(PHW_STREAM_REQUEST_BLOCK pSrb);
