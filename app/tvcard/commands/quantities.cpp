#include "app/tvcard/commands/quantities.h"

#include <charconv>
#include <limits>

namespace tvcard {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The unit of a frequency by its suffix (any case), which is cut off `text`.
std::uint64_t frequency_unit(std::string_view* text) {
    struct Unit {
        const char* suffix;
        std::uint64_t hz;
    };
    static constexpr Unit kUnits[] = {{"mhz", 1'000'000}, {"khz", 1'000}, {"hz", 1}};
    std::string lower(*text);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const Unit& unit : kUnits) {
        if (ends_with(lower, unit.suffix)) {
            text->remove_suffix(std::char_traits<char>::length(unit.suffix));
            while (!text->empty() && text->back() == ' ')
                text->remove_suffix(1);
            return unit.hz;
        }
    }
    return 1;
}

// A non-negative decimal "123" or "123.456" times `unit`, which must come out
// whole; nothing otherwise or above `limit`.
std::optional<std::uint64_t> scaled_decimal(std::string_view text, std::uint64_t unit,
                                            std::uint64_t limit) {
    if (text.empty())
        return std::nullopt;
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    auto digits_only = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    if (!digits_only(whole) || !digits_only(fraction))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : whole) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit)
            return std::nullopt;
    }
    value *= unit;
    std::uint64_t scale = unit;
    for (char c : fraction) {
        unsigned digit = static_cast<unsigned>(c - '0');
        if (scale % 10 != 0) {
            if (digit != 0)
                return std::nullopt; // finer than the unit can hold
            continue;
        }
        scale /= 10;
        value += digit * scale;
    }
    if (value > limit)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

} // namespace

std::optional<std::uint32_t> parse_frequency(std::string_view text) {
    std::uint64_t unit = frequency_unit(&text);
    auto hz = scaled_decimal(text, unit, std::numeric_limits<std::uint32_t>::max());
    if (!hz)
        return std::nullopt;
    return static_cast<std::uint32_t>(*hz);
}

std::optional<hk::VirtualTime> parse_duration(std::string_view text) {
    std::uint64_t unit = hk::kSecond;
    if (ends_with(text, "ms")) {
        text.remove_suffix(2);
        unit = hk::kMillisecond;
    } else if (ends_with(text, "s")) {
        text.remove_suffix(1);
    }
    // A day of virtual time is more than any scenario needs and keeps the
    // arithmetic far from overflow.
    auto span = scaled_decimal(text, unit, 24ull * 3600 * hk::kSecond);
    if (!span)
        return std::nullopt;
    return static_cast<hk::VirtualTime>(*span);
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::int64_t value = 0;
    int base = 10;
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
}

std::string frequency_text(std::uint32_t hz) {
    std::string mhz = std::to_string(hz / 1'000'000);
    std::uint32_t rest = hz % 1'000'000;
    if (rest != 0) {
        std::string fraction = std::to_string(rest + 1'000'000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        mhz += "." + fraction;
    }
    return std::to_string(hz) + " Hz (" + mhz + " MHz)";
}

// Written back to front into one buffer: a watch writes one for every poll.
std::string seconds_text(hk::VirtualTime time) {
    const bool negative = time < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(time) : static_cast<std::uint64_t>(time);
    // Seven digits of 100 ns after the point, trailing zeros dropped down to three.
    std::uint64_t fraction = magnitude % hk::kSecond;
    int digits = 7;
    while (digits > 3 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    char text[40];
    char* const end = text + sizeof text;
    char* at = end;
    *--at = 's';
    *--at = ' ';
    for (int i = 0; i < digits; ++i, fraction /= 10)
        *--at = static_cast<char>('0' + fraction % 10);
    *--at = '.';
    std::uint64_t whole = magnitude / hk::kSecond;
    do
        *--at = static_cast<char>('0' + whole % 10);
    while ((whole /= 10) != 0);
    if (negative)
        *--at = '-';
    return std::string(at, end);
}

} // namespace tvcard
