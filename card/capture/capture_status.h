// The capture driver's own result and Status codes for its bus operations.
// The drivers only compare them with 0; these values tell a trace reader (and
// a test) why an operation was refused.
#pragma once

#include "platform/include/nt_types.h"

#include <string_view>

namespace card {

enum CaptureResult : ULONG {
    kCaptureOk = 0,
    // Status of an open when another claim is held: the bus (or the GPIO block) is busy.
    kCaptureBusy = 0x01,
    // The cookie names no claim of this client (wrong, stale, or from another client).
    kCaptureBadCookie = 0x02,
    // The addressed device did not acknowledge (address byte or data byte).
    kCaptureNoAcknowledge = 0x03,
    // Command word not known for this operation (or open value other than 0 and 1).
    kCaptureBadCommand = 0x04,
    // ClockRate other than 100000 or 400000 Hz.
    kCaptureBadClockRate = 0x05,
    // A read with no read transaction open, or a read with a start flag: the
    // address must go first.
    kCaptureProtocolError = 0x06,
    // A null block or pin pointer, or a device object that is not one of this card.
    kCaptureBadParameter = 0x07,
    // A GPIO write to pins this claim has not opened; nothing changes.
    kCapturePinsNotOpen = 0x08,
};

std::string_view capture_result_name(ULONG result);

} // namespace card
