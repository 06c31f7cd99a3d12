// The crossbar property set. Every handler answers in the data buffer: the
// caller's property record is copied there first and the input fields are
// read from that copy, so the answer carries the question with it.
#include "xbar/xbar_properties.h"

#include "xbar/xbar_debug.h"
#include "xbar/xbar_pins.h"
#include "xbar/xbar_routes.h"
#include "shared/property_item.h"

#define XBAR_CAPS_INPUTS XBAR_INPUT_PIN_COUNT
#define XBAR_CAPS_OUTPUTS XBAR_OUTPUT_PIN_COUNT
#define XBAR_ROUTE_SERIALIZED_SIZE 4

// ---------------------------------------------------------------- the table

#define XBAR_PROPERTY_ITEMS 4

static constinit const KSPROPERTY_ITEM XBarProperties[XBAR_PROPERTY_ITEMS] = {
    PropertyItem(KSPROPERTY_CROSSBAR_CAPS, FALSE, sizeof(KSPROPERTY_CROSSBAR_CAPS_S),
                 XBAR_ROUTE_SERIALIZED_SIZE),
    PropertyItem(KSPROPERTY_CROSSBAR_CAN_ROUTE, FALSE, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S),
                 XBAR_ROUTE_SERIALIZED_SIZE),
    PropertyItem(KSPROPERTY_CROSSBAR_ROUTE, TRUE, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S),
                 XBAR_ROUTE_SERIALIZED_SIZE),
    PropertyItem(KSPROPERTY_CROSSBAR_PININFO, FALSE, sizeof(KSPROPERTY_CROSSBAR_PININFO_S), 0),
};

constinit const KSPROPERTY_SET XBarPropertySet[XBAR_PROPERTY_SET_COUNT] = {
    {&PROPSETID_VIDCAP_CROSSBAR, XBAR_PROPERTY_ITEMS, XBarProperties, 0, NULL},
};

// ---------------------------------------------------------------- the answer buffer

PVOID XBarPropertyAnswerBuffer(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG RecordSize) {
    PSTREAM_PROPERTY_DESCRIPTOR spd = pSrb->CommandData.PropertyInfo;
    if (spd->PropertyInfo == NULL || spd->PropertyOutputSize < RecordSize) {
        pSrb->Status = STATUS_INVALID_PARAMETER;
        return NULL;
    }
    // A property record shorter than the platform's would be read past its
    // end; only what the caller gave is copied, the rest of the buffer stays.
    ULONG copied = 0;
    if (spd->Property != NULL)
        copied = spd->PropertyInputSize < RecordSize ? spd->PropertyInputSize : RecordSize;
    RtlMoveMemory(spd->PropertyInfo, spd->Property, copied);
    return spd->PropertyInfo;
}

// ---------------------------------------------------------------- get

VOID GetXBarCaps(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("GetXBarCaps()\n");
    PKSPROPERTY_CROSSBAR_CAPS_S caps = (PKSPROPERTY_CROSSBAR_CAPS_S)XBarPropertyAnswerBuffer(
        pSrb, sizeof(KSPROPERTY_CROSSBAR_CAPS_S));
    if (caps == NULL)
        return;
    caps->NumberOfInputs = XBAR_CAPS_INPUTS;
    caps->NumberOfOutputs = XBAR_CAPS_OUTPUTS;
    pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_CROSSBAR_CAPS_S);
}

VOID FillXBarPinInfo(PKSPROPERTY_CROSSBAR_PININFO_S PinInfo) {
    const XBarPinEntry* rows;
    ULONG rowCount;
    // The caller's word is any 32-bit value, not necessarily one of the
    // enumeration's; it is read as the plain number it is.
    ULONG direction;
    RtlCopyMemory(&direction, &PinInfo->Direction, sizeof(direction));
    if (direction == KSPIN_DATAFLOW_IN) {
        rows = XBarInputPins;
        rowCount = XBAR_INPUT_PIN_COUNT;
    } else if (direction == KSPIN_DATAFLOW_OUT) {
        rows = XBarOutputPins;
        rowCount = XBAR_OUTPUT_PIN_COUNT;
    } else {
        XBAR_ERROR("AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid direction\n");
        return;
    }
    if (PinInfo->Index == 0xFFFFFFFF || PinInfo->Index >= rowCount) {
        XBAR_ERROR("AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid index\n");
        return;
    }
    const XBarPinEntry* row = &rows[PinInfo->Index];
    PinInfo->PinType = row->PinType;
    PinInfo->RelatedPinIndex = row->RelatedPinIndex;
    PinInfo->Medium = row->Medium;
}

VOID GetXBarPinInfo(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("GetXBarPinInfo()\n");
    PKSPROPERTY_CROSSBAR_PININFO_S info = (PKSPROPERTY_CROSSBAR_PININFO_S)XBarPropertyAnswerBuffer(
        pSrb, sizeof(KSPROPERTY_CROSSBAR_PININFO_S));
    if (info == NULL)
        return;
    // A bad pin is only reported: the record goes back as it came.
    FillXBarPinInfo(info);
    pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_CROSSBAR_PININFO_S);
}

VOID GetXBarCanRoute(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("GetXBarCanRoute()\n");
    PKSPROPERTY_CROSSBAR_ROUTE_S route = (PKSPROPERTY_CROSSBAR_ROUTE_S)XBarPropertyAnswerBuffer(
        pSrb, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
    if (route == NULL)
        return;
    route->CanRoute = CanRoute(route);
    pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_CROSSBAR_ROUTE_S);
}

VOID GetXBarRoute(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("GetXBarRoute()\n");
    PKSPROPERTY_CROSSBAR_ROUTE_S route = (PKSPROPERTY_CROSSBAR_ROUTE_S)XBarPropertyAnswerBuffer(
        pSrb, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
    if (route == NULL)
        return;
    if (route->IndexOutputPin == 0xFFFFFFFF || route->IndexOutputPin >= XBAR_OUTPUT_PIN_COUNT)
        route->IndexInputPin = (ULONG)XBAR_NO_INPUT;
    else
        route->IndexInputPin = (ULONG)XBarRoutes[route->IndexOutputPin];
    pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_CROSSBAR_ROUTE_S);
}

// ---------------------------------------------------------------- dispatch

// The property asked for; a request that names none is refused.
static BOOL XBarRequestedId(PHW_STREAM_REQUEST_BLOCK pSrb, PULONG Id) {
    PSTREAM_PROPERTY_DESCRIPTOR spd = pSrb->CommandData.PropertyInfo;
    if (spd == NULL || spd->Property == NULL) {
        pSrb->Status = STATUS_INVALID_PARAMETER;
        return FALSE;
    }
    *Id = spd->Property->Id;
    return TRUE;
}

// The set is not looked at: the driver publishes one set only, and the class
// driver lets no other through.
VOID AdapterGetXBarProperty(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterGetXBarProperty()\n");
    pSrb->ActualBytesTransferred = 0;
    pSrb->Status = STATUS_SUCCESS;
    ULONG id;
    if (!XBarRequestedId(pSrb, &id))
        return;
    switch (id) {
    case KSPROPERTY_CROSSBAR_CAPS:
        GetXBarCaps(pSrb);
        break;
    case KSPROPERTY_CROSSBAR_PININFO:
        GetXBarPinInfo(pSrb);
        break;
    case KSPROPERTY_CROSSBAR_CAN_ROUTE:
        GetXBarCanRoute(pSrb);
        break;
    case KSPROPERTY_CROSSBAR_ROUTE:
        GetXBarRoute(pSrb);
        break;
    default:
        // The table and this switch disagree: nothing was answered.
        XBAR_ERROR_AND_BREAK("AdapterGetXBarProperty(): bogus request\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

VOID AdapterSetXBarProperty(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("AdapterSetXBarProperty()\n");
    pSrb->ActualBytesTransferred = 0;
    pSrb->Status = STATUS_SUCCESS;
    ULONG id;
    if (!XBarRequestedId(pSrb, &id))
        return;
    if (id == KSPROPERTY_CROSSBAR_ROUTE) {
        SetXBarRoute(pSrb);
    } else {
        XBAR_ERROR_AND_BREAK("AdapterSetXBarProperty(): bogus request\n");
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
    }
}
