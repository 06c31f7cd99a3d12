// The numbers people type: frequencies ("61250000", "61.25MHz", "61250kHz"),
// spans of time ("1.5", "1.5s", "250ms") and whole numbers, read exactly
// (no floating point on the way), and frequencies written back for people.
#pragma once

#include "platform/kernel/hk_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvcard {

// Hz; nothing when the text is not a frequency, is not a whole number of Hz
// or does not fit in 32 bits.
std::optional<std::uint32_t> parse_frequency(std::string_view text);
// Virtual time; seconds unless the text ends in "ms" or "s". Nothing for a
// negative or malformed span, or one finer than 100 ns.
std::optional<hk::VirtualTime> parse_duration(std::string_view text);
std::optional<std::int64_t> parse_integer(std::string_view text);

// "61250000 Hz (61.25 MHz)".
std::string frequency_text(std::uint32_t hz);
// "0.150 s" style: seconds with as many decimals as needed, at least one.
std::string seconds_text(hk::VirtualTime time);

} // namespace tvcard
