// Writing a driver key as a .reg file the way the registry editor exports one:
// the header, a blank line, each key in brackets followed by its values and a
// blank line, hex data wrapped at 80 columns with continuation backslashes.
#include "platform/kernel/registry/reg_file_internal.h"

#include "platform/kernel/files/replace_file.h"
#include "platform/kernel/registry/registry_tree_unicode.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace hk {

namespace {

constexpr std::size_t kWrapColumn = 76;

struct Writer {
    std::string eol;
    std::string out;
    std::optional<RegError> error;
    const std::vector<RegComment>* comments = nullptr;

    void line(std::string_view text) {
        out += text;
        out += eol;
    }
    // The comment lines the file as read had before this key or value.
    void comments_before(const std::string& path, const std::optional<std::string>& value) {
        if (comments == nullptr)
            return;
        for (const RegComment& c : *comments) {
            if (!regfile::equal_levels(c.key_path, path) ||
                c.value.has_value() != value.has_value())
                continue;
            if (value && !regfile::equal_levels(*c.value, *value))
                continue;
            for (const std::string& text : c.lines)
                line(text);
        }
    }
};

bool writable_name(std::string_view name) {
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// A REG_SZ is written as text only when reading the text back gives the same
// bytes: valid UTF-16 ending in its one terminator, with no line break in it.
std::optional<std::string> string_form(const RegistryValue& value) {
    if (value.type != REG_SZ)
        return std::nullopt;
    const auto units = regtext::le_bytes_to_utf16(value.data.data(), value.data.size());
    if (!units || units->empty() || units->back() != u'\0')
        return std::nullopt;
    const std::u16string_view body(units->data(), units->size() - 1);
    if (body.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    auto text = regtext::utf16_to_utf8(body);
    if (!text || !writable_name(*text))
        return std::nullopt;
    return text;
}

std::string hex_prefix(ULONG type) {
    if (type == REG_BINARY)
        return "hex:";
    char buf[16];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(type));
    return buf;
}

void write_hex(Writer& w, std::string head, const std::vector<std::uint8_t>& data) {
    std::string current = std::move(head);
    for (std::size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        current += byte;
        if (i + 1 == data.size())
            break;
        current += ',';
        if (current.size() > kWrapColumn) {
            current += '\\';
            w.line(current);
            current = "  ";
        }
    }
    w.line(current);
}

void write_value(Writer& w, const NamedRegistryValue& v) {
    if (!writable_name(v.name)) {
        w.error = RegError{0, "the value name " + regfile::excerpt(v.name) +
                                  " holds a line break or NUL, which a .reg file cannot carry"};
        return;
    }
    std::string head = v.name.empty() ? "@=" : "\"" + escaped(v.name) + "\"=";
    if (const auto text = string_form(v.value)) {
        w.line(head + "\"" + escaped(*text) + "\"");
    } else if (const auto dword = v.value.as_dword()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(*dword));
        w.line(head + buf);
    } else {
        write_hex(w, head + hex_prefix(v.value.type), v.value.data);
    }
}

void write_key(Writer& w, const RegistryKey& key, const std::string& path) {
    if (!writable_name(key.name())) {
        w.error = RegError{0, "the key name " + regfile::excerpt(key.name()) +
                                  " holds a line break, which a .reg file cannot carry"};
        return;
    }
    w.comments_before(path, std::nullopt);
    w.line("[" + path + "]");
    for (const auto& v : key.values()) {
        w.comments_before(path, v.name);
        write_value(w, v);
        if (w.error)
            return;
    }
    w.line("");
    for (const auto& sub : key.subkeys()) {
        write_key(w, *sub, path + "\\" + sub->name());
        if (w.error)
            return;
    }
}

std::string to_utf16_file(const std::string& utf8) {
    const auto units = regtext::utf8_to_utf16(utf8); // the writer only emits valid UTF-8
    std::string bytes = "\xFF\xFE";
    for (const char16_t u : *units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

} // namespace

RegResult<std::string> format_reg_text(const RegistryKey& key, std::string_view key_path,
                                       RegFileFormat format) {
    if (auto error = regfile::key_path_error(regfile::split_levels(key_path)))
        return RegError{0, "driver key path: " + *error};
    if (!writable_name(key_path))
        return RegError{0, "the driver key path holds a line break"};
    Writer w;
    w.eol = format.crlf ? "\r\n" : "\n";
    w.comments = &format.comments;
    w.line(kRegFileHeader);
    w.line("");
    write_key(w, key, std::string(key_path));
    if (w.error)
        return *w.error;
    w.comments_before(std::string(), std::nullopt);
    return format.utf16 ? to_utf16_file(w.out) : std::move(w.out);
}

RegResult<void> save_reg_file(const std::filesystem::path& path, const RegistryKey& key,
                              std::string_view key_path, RegFileFormat format) {
    const auto fail = [&](std::string message) {
        return RegError{0, std::move(message), path.string()};
    };
    auto text = format_reg_text(key, key_path, format);
    if (!text)
        return fail(text.error().message);
    // Written aside and renamed over it, so a reader or a kill never sees a
    // half-written file; the message names the file and the system's reason.
    if (auto failed = hostfiles::replace_file(path, *text))
        return RegError{0, std::move(failed->message)};
    return {};
}

} // namespace hk
