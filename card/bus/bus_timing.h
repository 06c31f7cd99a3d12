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
bool valid_clock_rate(ULONG clock_rate);

// `clocks` periods at `clock_rate` Hz in virtual time (100-ns units), rounded up.
hk::VirtualTime bus_time(unsigned clocks, ULONG clock_rate);

} // namespace card
