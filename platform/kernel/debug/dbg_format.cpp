// A printf of the platform's kind. The drivers are written for an LLP64
// platform, where "long" is 32 bits: %ld and %lx read a 32-bit value there,
// while on this LP64 host printf would read 64 bits. So the host kernel
// formats debug output itself rather than handing it to vsnprintf.
#include "platform/kernel/debug/dbg_format.h"

#include "platform/include/nt_types.h"
#include "platform/kernel/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace hk {
namespace {

enum class Width { Int32, Int16, Int8, Int64, Pointer };

struct Field {
    bool left = false;  // '-'
    bool plus = false;  // '+'
    bool space = false; // ' '
    bool alt = false;   // '#'
    bool zero = false;  // '0'
    int width = 0;
    int precision = -1; // -1: none given
    Width size = Width::Int32;
    bool wide = false; // 'l' or 'w' on c, s; 'w' on Z
};

void pad(std::string& out, int count, char fill) {
    if (count > 0)
        out.append(static_cast<std::size_t>(count), fill);
}

// Puts `body` in a field of the field's width, spaces on the side its flags say.
void put_field(std::string& out, const Field& field, std::string_view body) {
    int fill = field.width - static_cast<int>(body.size());
    if (!field.left)
        pad(out, fill, ' ');
    out += body;
    if (field.left)
        pad(out, fill, ' ');
}

// Wide characters as UTF-8; `count` < 0 means up to the terminating zero.
std::string from_wide(const WCHAR* text, long count) {
    std::string out;
    for (long i = 0; count < 0 || i < count; ++i) {
        char32_t c = text[i];
        if (count < 0 && c == 0)
            break;
        if (c >= 0xD800 && c < 0xDC00 && (count < 0 || i + 1 < count) && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

std::string digits_of(std::uint64_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    return text;
}

// One integer conversion: sign or prefix, precision digits, then zero or
// space padding to the width.
void put_integer(std::string& out, const Field& field, std::uint64_t magnitude, bool negative,
                 char conversion) {
    unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    std::string digits = digits_of(magnitude, base, conversion == 'X');
    if (field.precision == 0 && magnitude == 0)
        digits.clear();
    if (field.precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(field.precision) - digits.size(), '0');

    std::string prefix;
    if (negative)
        prefix = "-";
    else if ((conversion == 'd' || conversion == 'i') && field.plus)
        prefix = "+";
    else if ((conversion == 'd' || conversion == 'i') && field.space)
        prefix = " ";
    if (field.alt && magnitude != 0 && base == 16)
        prefix += conversion == 'X' ? "0X" : "0x";
    if (field.alt && base == 8 && (digits.empty() || digits[0] != '0'))
        digits.insert(digits.begin(), '0');

    int fill = field.width - static_cast<int>(prefix.size() + digits.size());
    if (field.zero && !field.left && field.precision < 0) {
        out += prefix;
        pad(out, fill, '0');
        out += digits;
        return;
    }
    put_field(out, field, prefix + digits);
}

// The arguments of a call, read one after the other: from the host's own
// variadic list, or from the slots of a call of the platform's x64
// convention, where every argument takes one 8-byte slot (its value in the low
// bytes; larger ones are passed by address, which the formatter never reads).
struct HostArguments {
    va_list list;
};
template <class T>
T next(HostArguments& arguments) {
    return va_arg(arguments.list, T);
}

struct PlatformArguments {
    const unsigned char* slot;
};
template <class T>
T next(PlatformArguments& arguments) {
    static_assert(sizeof(T) <= 8, "one slot per argument");
    T value;
    std::memcpy(&value, arguments.slot, sizeof value);
    arguments.slot += 8;
    return value;
}

template <class List>
std::int64_t signed_argument(const Field& field, List& args) {
    switch (field.size) {
    case Width::Int64:
        return next<long long>(args);
    case Width::Pointer:
        return next<std::intptr_t>(args);
    case Width::Int16:
        return static_cast<std::int16_t>(next<int>(args));
    case Width::Int8:
        return static_cast<std::int8_t>(next<int>(args));
    case Width::Int32:
        break;
    }
    return static_cast<std::int32_t>(next<int>(args));
}

template <class List>
std::uint64_t unsigned_argument(const Field& field, List& args) {
    switch (field.size) {
    case Width::Int64:
        return next<unsigned long long>(args);
    case Width::Pointer:
        return next<std::uintptr_t>(args);
    case Width::Int16:
        return static_cast<std::uint16_t>(next<unsigned>(args));
    case Width::Int8:
        return static_cast<std::uint8_t>(next<unsigned>(args));
    case Width::Int32:
        break;
    }
    return static_cast<std::uint32_t>(next<unsigned>(args));
}

// The string a %s, %S, %Z or %wZ argument stands for (precision not applied).
template <class List>
std::string string_argument(const Field& field, char conversion, List& args) {
    if (conversion == 'Z') {
        if (field.wide) {
            const UNICODE_STRING* s = next<const UNICODE_STRING*>(args);
            if (s == nullptr || s->Buffer == nullptr)
                return "(null)";
            return from_wide(s->Buffer, s->Length / static_cast<long>(sizeof(WCHAR)));
        }
        const ANSI_STRING* s = next<const ANSI_STRING*>(args);
        if (s == nullptr || s->Buffer == nullptr)
            return "(null)";
        return std::string(s->Buffer, s->Length);
    }
    if (field.wide || conversion == 'S') {
        const WCHAR* s = next<const WCHAR*>(args);
        return s == nullptr ? "(null)" : from_wide(s, -1);
    }
    const char* s = next<const char*>(args);
    return s == nullptr ? "(null)" : s;
}

void put_string(std::string& out, const Field& field, std::string text) {
    if (field.precision >= 0 && static_cast<std::size_t>(field.precision) < text.size())
        text.resize(static_cast<std::size_t>(field.precision));
    put_field(out, field, text);
}

void put_pointer(std::string& out, const Field& field, const void* p) {
    std::string digits = digits_of(reinterpret_cast<std::uintptr_t>(p), 16, true);
    digits.insert(0, 2 * sizeof(void*) - digits.size(), '0');
    put_field(out, field, digits);
}

void put_floating(std::string& out, const Field& field, char conversion, double value) {
    char format[32];
    std::snprintf(format, sizeof format, "%%%s%s%s%s%s*.*%c", field.left ? "-" : "",
                  field.plus ? "+" : "", field.space ? " " : "", field.alt ? "#" : "",
                  field.zero ? "0" : "", conversion);
    char text[512];
    std::snprintf(text, sizeof text, format, field.width, field.precision < 0 ? 6 : field.precision,
                  value);
    out += text;
}

// Reads flags, width, precision and length of one conversion; `p` is just past
// the '%' and is left on the conversion character.
template <class List>
Field parse_field(const char*& p, List& args) {
    Field field;
    for (;; ++p) {
        if (*p == '-')
            field.left = true;
        else if (*p == '+')
            field.plus = true;
        else if (*p == ' ')
            field.space = true;
        else if (*p == '#')
            field.alt = true;
        else if (*p == '0')
            field.zero = true;
        else
            break;
    }
    if (*p == '*') {
        field.width = next<int>(args);
        if (field.width < 0) {
            field.left = true;
            field.width = -field.width;
        }
        ++p;
    } else {
        for (; *p >= '0' && *p <= '9'; ++p)
            field.width = field.width * 10 + (*p - '0');
    }
    if (*p == '.') {
        ++p;
        field.precision = 0;
        if (*p == '*') {
            field.precision = next<int>(args);
            if (field.precision < 0)
                field.precision = -1;
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p)
                field.precision = field.precision * 10 + (*p - '0');
        }
    }
    if (std::strncmp(p, "I64", 3) == 0) {
        field.size = Width::Int64;
        p += 3;
    } else if (std::strncmp(p, "I32", 3) == 0) {
        p += 3;
    } else if (*p == 'I' || *p == 'z' || *p == 't') {
        field.size = Width::Pointer;
        ++p;
    } else if (std::strncmp(p, "ll", 2) == 0) {
        field.size = Width::Int64;
        p += 2;
    } else if (std::strncmp(p, "hh", 2) == 0) {
        field.size = Width::Int8;
        p += 2;
    } else if (*p == 'h') {
        field.size = Width::Int16;
        ++p;
    } else if (*p == 'j' || *p == 'L') {
        field.size = Width::Int64;
        ++p;
    } else if (*p == 'l' || *p == 'w') {
        // 32 bits on this platform; on c and s it asks for wide characters.
        field.wide = true;
        ++p;
    }
    return field;
}

// Formats the conversion at `p`; false when the character is not one it knows.
template <class List>
bool put_conversion(std::string& out, Field& field, char conversion, List& args) {
    switch (conversion) {
    case 'd':
    case 'i': {
        std::int64_t v = signed_argument(field, args);
        std::uint64_t magnitude =
            v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
        put_integer(out, field, magnitude, v < 0, conversion);
        return true;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        put_integer(out, field, unsigned_argument(field, args), false, conversion);
        return true;
    case 'c':
    case 'C': {
        int c = next<int>(args);
        std::string text;
        if (field.wide || conversion == 'C')
            append_utf8(text, static_cast<char16_t>(c));
        else
            text = std::string(1, static_cast<char>(c));
        field.precision = -1;
        put_string(out, field, text);
        return true;
    }
    case 's':
    case 'S':
    case 'Z':
        put_string(out, field, string_argument(field, conversion, args));
        return true;
    case 'p':
        put_pointer(out, field, next<const void*>(args));
        return true;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        put_floating(out, field, conversion, next<double>(args));
        return true;
    default:
        return false;
    }
}

// One pass over the format, reading the arguments from `ap`, a list of either
// kind (the host's own or the platform's x64 one).
template <class List>
std::string format_from(const char* format, List& ap) {
    std::string out;
    if (format == nullptr)
        return out;
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Field field = parse_field(p, ap);
        if (*p == '\0') {
            out += start;
            break;
        }
        if (!put_conversion(out, field, *p, ap))
            out.append(start, static_cast<std::size_t>(p - start + 1));
        ++p;
    }
    return out;
}

} // namespace

std::string dbg_vformat(const char* format, va_list args) {
    HostArguments arguments;
    va_copy(arguments.list, args);
    std::string out = format_from(format, arguments);
    va_end(arguments.list);
    return out;
}

#if defined(__x86_64__) && !defined(_WIN32)
std::string dbg_ms_vformat(const char* format, __builtin_ms_va_list args) {
    PlatformArguments arguments{reinterpret_cast<const unsigned char*>(args)};
    return format_from(format, arguments);
}
#endif

std::string dbg_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = dbg_vformat(format, args);
    va_end(args);
    return text;
}

} // namespace hk
