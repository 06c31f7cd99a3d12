#include "card/capture/capture_status.h"

namespace card {

std::string_view capture_result_name(ULONG result) {
    switch (result) {
    case kCaptureOk:
        return "ok";
    case kCaptureBusy:
        return "busy";
    case kCaptureBadCookie:
        return "bad cookie";
    case kCaptureNoAcknowledge:
        return "no acknowledge";
    case kCaptureBadCommand:
        return "bad command";
    case kCaptureBadClockRate:
        return "bad clock rate";
    case kCaptureProtocolError:
        return "protocol error";
    case kCaptureBadParameter:
        return "bad parameter";
    case kCapturePinsNotOpen:
        return "pins not open";
    }
    return "unknown";
}

} // namespace card
