#include "app/ksclient/guid_text.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace ks {

namespace {

struct NamedCategory {
    const char* name;
    GUID guid;
};

constexpr std::array kCategories{
    NamedCategory{"KSCATEGORY_TVTUNER", KSCATEGORY_TVTUNER},
    NamedCategory{"KSCATEGORY_CROSSBAR", KSCATEGORY_CROSSBAR},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false when one is not a hex digit.
bool read_hex(std::string_view text, std::size_t pos, std::size_t digits, unsigned long long* out) {
    unsigned long long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int d = hex_digit(text[pos + i]);
        if (d < 0)
            return false;
        value = value << 4 | static_cast<unsigned>(d);
    }
    *out = value;
    return true;
}

} // namespace

bool same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::string guid_text(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::optional<GUID> parse_guid(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    GUID g{};
    unsigned long long v = 0;
    if (!read_hex(text, 0, 8, &v))
        return std::nullopt;
    g.Data1 = static_cast<decltype(g.Data1)>(v);
    if (!read_hex(text, 9, 4, &v))
        return std::nullopt;
    g.Data2 = static_cast<decltype(g.Data2)>(v);
    if (!read_hex(text, 14, 4, &v))
        return std::nullopt;
    g.Data3 = static_cast<decltype(g.Data3)>(v);
    constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!read_hex(text, kBytePos[i], 2, &v))
            return std::nullopt;
        g.Data4[i] = static_cast<unsigned char>(v);
    }
    return g;
}

std::string category_name(const GUID& category) {
    for (const NamedCategory& c : kCategories)
        if (same_guid(c.guid, category))
            return c.name;
    return {};
}

std::optional<GUID> category_by_name(std::string_view name) {
    for (const NamedCategory& c : kCategories)
        if (name == c.name)
            return c.guid;
    return std::nullopt;
}

} // namespace ks
