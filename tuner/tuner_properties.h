// The tuner property set: the table the filter publishes and the handlers the
// dispatcher calls for device property requests.
#pragma once

#include "tuner/tuner_extension.h"

#define TUNER_PROPERTY_SET_COUNT 1
extern const KSPROPERTY_SET TunerPropertySet[TUNER_PROPERTY_SET_COUNT];

VOID AdapterGetProperty(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID AdapterSetProperty(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID AdapterGetTunerProperty(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID AdapterSetTunerProperty(PHW_STREAM_REQUEST_BLOCK pSrb);

// Compares two GUIDs as four 32-bit words, first to last.
BOOL TunerCompareGuid(const GUID* a, const GUID* b);

// Reads the tuner's status byte: sets *Busy and returns the PLL offset.
LONG TunerGetStatus(PHW_STREAM_REQUEST_BLOCK pSrb, PULONG Busy);

// The standard follows from the tuner type; a set is accepted and changes nothing.
BOOL TunerSetStandard(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Standard);
