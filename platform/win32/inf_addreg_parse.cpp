#include "platform/win32/inf_addreg.h"
#include "platform/win32/pnp_errors.h"

#include <stdexcept>
#include <cctype>
#include <cstdio>

namespace win32host {
namespace {

constexpr std::uint32_t kKnownFlagBits =
    FLG_ADDREG_BINVALUETYPE | FLG_ADDREG_NOCLOBBER | FLG_ADDREG_DELVAL | FLG_ADDREG_APPEND |
    FLG_ADDREG_KEYONLY | FLG_ADDREG_OVERWRITEONLY | FLG_ADDREG_64BITKEY |
    FLG_ADDREG_KEYONLY_COMMON | FLG_ADDREG_32BITKEY | 0xFFFF0000;

InfError line_error(const InfLine& line, std::string message) {
    return InfError{line.line, ERROR_GENERAL_SYNTAX, "AddReg: " + std::move(message)};
}

std::string hex_flags(std::uint32_t flags) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", flags);
    return text;
}

bool parse_hex_byte(std::string_view text, std::uint8_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 2) {
        return false;
    }
    unsigned v = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        v = v * 16 +
            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    value = static_cast<std::uint8_t>(v);
    return true;
}

// The data fields (from the fifth field on) as the value of the flags' type.
Outcome<hk::RegistryValue, InfError> value_from_fields(const InfLine& line,
                                                       std::uint32_t type_bits) {
    const std::vector<std::string> data(
        line.fields.size() > 4 ? line.fields.begin() + 4 : line.fields.end(), line.fields.end());
    switch (type_bits) {
    case FLG_ADDREG_TYPE_SZ:
    case FLG_ADDREG_TYPE_EXPAND_SZ: {
        if (data.size() > 1) {
            return line_error(line, "a string value takes one data field (quote text that holds "
                                    "commas)");
        }
        const std::string text = data.empty() ? std::string() : data.front();
        // Registry strings are UTF-16: text that is not UTF-8 has no such form.
        try {
            return type_bits == FLG_ADDREG_TYPE_SZ ? hk::RegistryValue::string(text)
                                                   : hk::RegistryValue::expand_string(text);
        } catch (const std::invalid_argument&) {
            return line_error(line, "string data is not valid UTF-8 text");
        }
    }
    case FLG_ADDREG_TYPE_MULTI_SZ:
        try {
            return hk::RegistryValue::multi_string(data);
        } catch (const std::invalid_argument&) {
            return line_error(line, "string data is not valid UTF-8 text");
        }
    case FLG_ADDREG_TYPE_DWORD: {
        std::uint32_t number = 0;
        if (data.size() != 1 || !parse_inf_number(data.front(), number)) {
            return line_error(line, "a REG_DWORD value takes one number (decimal or 0x hex) "
                                    "that fits 32 bits");
        }
        return hk::RegistryValue::dword(number);
    }
    default:
        break;
    }
    if ((type_bits & FLG_ADDREG_BINVALUETYPE) == 0) {
        return line_error(line, "unknown value type in flags " + hex_flags(type_bits));
    }
    std::vector<std::uint8_t> bytes;
    for (const std::string& field : data) {
        std::uint8_t byte = 0;
        if (!parse_hex_byte(field, byte)) {
            return line_error(line, "binary data \"" + field + "\" is not a hex byte");
        }
        bytes.push_back(byte);
    }
    const ULONG type = type_bits == FLG_ADDREG_TYPE_BINARY ? REG_BINARY
                       : type_bits == FLG_ADDREG_TYPE_NONE ? REG_NONE
                                                           : static_cast<ULONG>(type_bits >> 16);
    return hk::RegistryValue::binary(std::move(bytes), type);
}

} // namespace

bool parse_inf_number(std::string_view text, std::uint32_t& value) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    unsigned long long v = 0;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        unsigned digit;
        if (std::isdigit(u)) {
            digit = static_cast<unsigned>(u - '0');
        } else if (base == 16 && std::isxdigit(u)) {
            digit = static_cast<unsigned>(std::tolower(u) - 'a' + 10);
        } else {
            return false;
        }
        v = v * base + digit;
        if (v > 0xFFFFFFFFULL) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

Outcome<AddRegOperation, InfError> parse_addreg_line(const InfLine& line) {
    if (line.key) {
        return line_error(line, "a registry line has no key; found \"" + *line.key + " = ...\"");
    }
    const std::string& root = line.fields.front();
    if (!inf_names_equal(root, "HKR")) {
        return line_error(line, "root \"" + root +
                                    "\" is not served; this installer writes only HKR (the "
                                    "device's driver key)");
    }
    AddRegOperation op;
    op.line = line.line;
    op.subkey = line.fields.size() > 1 ? line.fields[1] : std::string();
    op.value_name = line.fields.size() > 2 ? line.fields[2] : std::string();
    if (!op.subkey.empty()) {
        if (auto error = hk::registry_key_path_error(op.subkey)) {
            return line_error(line, "subkey \"" + op.subkey + "\": " + *error);
        }
    }
    if (auto error = hk::registry_value_name_error(op.value_name)) {
        return line_error(line, "value name \"" + op.value_name + "\": " + *error);
    }
    std::uint32_t flags = 0;
    if (line.fields.size() > 3 && !line.fields[3].empty() &&
        !parse_inf_number(line.fields[3], flags)) {
        return line_error(line, "flags \"" + line.fields[3] + "\" are not a number");
    }
    if ((flags & ~kKnownFlagBits) != 0) {
        return line_error(line, "unknown flags " + hex_flags(flags & ~kKnownFlagBits));
    }
    if (line.fields.size() <= 2 || (flags & FLG_ADDREG_KEYONLY) != 0) {
        op.kind = AddRegOperation::Kind::CreateKey;
        return op;
    }
    if ((flags & FLG_ADDREG_DELVAL) != 0) {
        op.kind = line.fields[2].empty() ? AddRegOperation::Kind::DeleteKey
                                         : AddRegOperation::Kind::DeleteValue;
        if (op.kind == AddRegOperation::Kind::DeleteKey && op.subkey.empty()) {
            return line_error(line, "deleting the driver key itself is not allowed");
        }
        return op;
    }
    auto value = value_from_fields(line, flags & FLG_ADDREG_TYPE_MASK);
    if (!value) {
        return value.error();
    }
    op.kind = AddRegOperation::Kind::SetValue;
    op.value = std::move(value.value());
    op.no_clobber = (flags & FLG_ADDREG_NOCLOBBER) != 0;
    op.overwrite_only = (flags & FLG_ADDREG_OVERWRITEONLY) != 0;
    op.append = (flags & FLG_ADDREG_APPEND) != 0;
    if (op.append && op.value.type != REG_MULTI_SZ) {
        return line_error(line, "FLG_ADDREG_APPEND applies to REG_MULTI_SZ values only");
    }
    return op;
}

} // namespace win32host
