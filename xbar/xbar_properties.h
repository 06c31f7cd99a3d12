// The crossbar property set, PROPSETID_VIDCAP_CROSSBAR: capabilities, pin
// information, whether a route can be made, and the routes themselves. The
// class driver has checked each request against the table (ids, verbs and
// minimum sizes) before it reaches us; the handlers check the data buffer all
// the same, since nothing may be written past it.
#pragma once

#include "xbar/xbar_extension.h"

#define XBAR_PROPERTY_SET_COUNT 1

extern const KSPROPERTY_SET XBarPropertySet[XBAR_PROPERTY_SET_COUNT];

// SRB_GET_DEVICE_PROPERTY and SRB_SET_DEVICE_PROPERTY.
VOID AdapterGetXBarProperty(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID AdapterSetXBarProperty(PHW_STREAM_REQUEST_BLOCK pSrb);

// The data buffer of a property request with the caller's property record
// copied into it, ready to be answered in place; none (and
// STATUS_INVALID_PARAMETER) when the data buffer cannot hold RecordSize bytes.
PVOID XBarPropertyAnswerBuffer(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG RecordSize);

VOID GetXBarCaps(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID GetXBarPinInfo(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID GetXBarCanRoute(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID GetXBarRoute(PHW_STREAM_REQUEST_BLOCK pSrb);

// Fills PinType, RelatedPinIndex and Medium from the row that Direction and
// Index name; a bad direction or index is reported and leaves them as sent.
VOID FillXBarPinInfo(PKSPROPERTY_CROSSBAR_PININFO_S PinInfo);
