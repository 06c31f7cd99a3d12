// Bus time of I2C traffic. Every byte is nine clock periods (eight data bits
// and the acknowledge bit, which is clocked whoever drives it); a start, a
// repeated start and a stop condition take one period each.
#pragma once

#include "platform/kernel/hk_core.h"

namespace card {

inline constexpr ULONG kI2cStandardClock = 100000;
inline constexpr ULONG kI2cFastClock = 400000;

inline constexpr unsigned kClocksPerByte = 9;
inline constexpr unsigned kClocksPerCondition = 1;

// The capture driver's bus controller runs at the two standard rates only.
// Checked at every access.
inline bool valid_clock_rate(ULONG clock_rate) {
    return clock_rate == kI2cStandardClock || clock_rate == kI2cFastClock;
}

// `clocks` periods at `clock_rate` Hz in virtual time (100-ns units), rounded up.
hk::VirtualTime bus_time_at_any_rate(unsigned clocks, ULONG clock_rate);

// Asked at every byte, nearly always at one of the two standard rates, whose
// periods are whole units: no division then.
inline hk::VirtualTime bus_time(unsigned clocks, ULONG clock_rate) {
    static_assert(hk::kSecond % kI2cStandardClock == 0 && hk::kSecond % kI2cFastClock == 0);
    if (clock_rate == kI2cFastClock)
        return static_cast<hk::VirtualTime>(clocks) * (hk::kSecond / kI2cFastClock);
    if (clock_rate == kI2cStandardClock)
        return static_cast<hk::VirtualTime>(clocks) * (hk::kSecond / kI2cStandardClock);
    return bus_time_at_any_rate(clocks, clock_rate);
}

} // namespace card
