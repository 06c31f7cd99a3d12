// Routing: which input may feed which output, and carrying a new route out.
// The route state is driver-wide and takes no lock of its own: it is read and
// written only while a request is processed, and requests of a device are
// processed one at a time.
#include "xbar/xbar_routes.h"

#include "xbar/xbar_audio.h"
#include "xbar/xbar_debug.h"
#include "xbar/xbar_pins.h"
#include "xbar/xbar_properties.h"
#include "xbar/xbar_settings.h"
#include "xbar/xbar_video_command.h"

extern "C" {
LONG XBarRoutes[2] = {XBAR_INPUT_TUNER_VIDEO, XBAR_INPUT_TUNER_AUDIO};
}

BOOL CanRoute(PKSPROPERTY_CROSSBAR_ROUTE_S Route) {
    XBAR_TRACE("CanRoute()\n");
    // An index that names no pin has no type to compare: no route. The
    // tables are never read past their rows.
    if (Route->IndexOutputPin >= XBAR_OUTPUT_PIN_COUNT)
        return FALSE;
    ULONG outputType = XBarOutputPins[Route->IndexOutputPin].PinType;

    if (Route->IndexInputPin == (ULONG)XBAR_NO_INPUT)
        return IsAudioPinType(outputType) ? TRUE : FALSE;
    if (Route->IndexInputPin >= XBAR_INPUT_PIN_COUNT)
        return FALSE;
    ULONG inputType = XBarInputPins[Route->IndexInputPin].PinType;

    if (IsAudioPinType(inputType) && IsAudioPinType(outputType))
        return TRUE;
    if (IsVideoPinType(inputType) && IsVideoPinType(outputType))
        return TRUE;
    return FALSE;
}

// Carries an accepted route out on the hardware. A failed hardware step has
// been reported by then; the route counts all the same.
static VOID ApplyRoute(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Output, LONG Input) {
    if (Output == XBAR_OUTPUT_VIDEO)
        SendVideoCommand(Input, pSrb);
    else
        SetAudioRoute(Input, pSrb);
}

VOID SetXBarRoute(PHW_STREAM_REQUEST_BLOCK pSrb) {
    XBAR_TRACE("SetXBarRoute()\n");
    PKSPROPERTY_CROSSBAR_ROUTE_S route = (PKSPROPERTY_CROSSBAR_ROUTE_S)XBarPropertyAnswerBuffer(
        pSrb, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
    if (route == NULL)
        return;

    if (CanRoute(route)) {
        route->CanRoute = 1;
        LONG input = (LONG)route->IndexInputPin;
        ApplyRoute(pSrb, route->IndexOutputPin, input);
        XBarRoutes[route->IndexOutputPin] = input;
        WriteRegistryValues(pSrb);
    } else {
        // The caller learns that nothing was routed; hardware, route state
        // and registry are as they were.
        route->CanRoute = 0;
    }
    pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_CROSSBAR_ROUTE_S);
}

VOID RestoreXBarRoutes(PHW_STREAM_REQUEST_BLOCK pSrb) {
    const XBarPinEntry* video = XBarInputRow(XBarRoutes[XBAR_OUTPUT_VIDEO]);
    if (video != NULL)
        SendVideoCommand((LONG)video->Index, pSrb);

    LONG audio = XBarRoutes[XBAR_OUTPUT_AUDIO];
    if (audio == XBAR_NO_INPUT) {
        SetAudioRoute(XBAR_NO_INPUT, pSrb);
    } else {
        const XBarPinEntry* row = XBarInputRow(audio);
        if (row != NULL)
            SetAudioRoute((LONG)row->Index, pSrb);
    }
}
