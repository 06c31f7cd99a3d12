// Text conversions the registry needs: UTF-8 names and strings on the host side,
// UTF-16 (little-endian in data) on the platform side, and the case folding used
// to compare names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk::regtext {

// Empty when the input is not valid UTF-8 / UTF-16 (lone surrogates included).
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

// UTF-16LE bytes (no terminator added) and back; odd byte counts are refused.
std::vector<std::uint8_t> utf16_to_le_bytes(std::u16string_view utf16);
std::optional<std::u16string> le_bytes_to_utf16(const std::uint8_t* bytes, std::size_t count);

// Count of UTF-16 units of valid UTF-8 text.
std::size_t utf16_length(std::string_view utf8);

// The form two names are compared in: ASCII and Latin-1 letters upper-cased.
std::string fold_case(std::string_view utf8);
bool equal_folded(std::string_view a, std::string_view b);

// Outside text for a message: quoted, cut short (on a character boundary) when
// long, control characters shown as \xNN, so a message stays one printable line.
std::string excerpt(std::string_view text);

} // namespace hk::regtext
