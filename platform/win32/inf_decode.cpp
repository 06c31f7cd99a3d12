#include "platform/win32/inf_parse_internal.h"
#include "platform/win32/pnp_errors.h"
#include "platform/kernel/utf8.h"

#include <cstdint>

namespace win32host::detail {
namespace {

InfError syntax_error(std::size_t line, std::string message) {
    return InfError{line, ERROR_GENERAL_SYNTAX, std::move(message)};
}

Outcome<std::string, InfError> decode_utf16(std::string_view bytes) {
    if (bytes.size() % 2 != 0) {
        return syntax_error(0, "UTF-16 file has an odd number of bytes");
    }
    std::string out;
    std::size_t line = 1;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t unit =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) {
                return syntax_error(line, "UTF-16 text ends inside a surrogate pair");
            }
            const std::uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                      (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low < 0xDC00 || low > 0xDFFF) {
                return syntax_error(line, "UTF-16 text holds an unpaired surrogate");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return syntax_error(line, "UTF-16 text holds an unpaired surrogate");
        }
        if (unit == 0) {
            return syntax_error(line, "NUL character in the text");
        }
        if (unit == 0x1A) {
            break;
        }
        if (unit == '\n') {
            ++line;
        }
        hk::append_utf8(out, unit);
    }
    return out;
}

} // namespace

Outcome<std::string, InfError> decode_inf_bytes(std::string_view bytes) {
    if (bytes.size() > kMaxInfFileBytes) {
        return InfError{0, ERROR_FILE_TOO_LARGE,
                        "INF file is larger than " + std::to_string(kMaxInfFileBytes) + " bytes"};
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return decode_utf16(bytes.substr(2));
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    std::string out;
    out.reserve(bytes.size());
    std::size_t line = 1;
    for (const char c : bytes) {
        if (c == '\0') {
            return syntax_error(line, "NUL character in the text (a UTF-16 file needs its byte "
                                      "order mark)");
        }
        if (c == '\x1A') {
            break;
        }
        if (c == '\n') {
            ++line;
        }
        out += c;
    }
    return out;
}

} // namespace win32host::detail
