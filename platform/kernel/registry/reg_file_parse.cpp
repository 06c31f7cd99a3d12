// Parsing the lines of a .reg file after its header into sections: key
// lines, value lines and their data forms.
#include "platform/kernel/registry/reg_file_internal.h"

#include "platform/kernel/registry/registry_tree_unicode.h"

#include <array>
#include <charconv>

namespace hk::regfile {

namespace {

constexpr std::array<std::string_view, 5> kRootKeys = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
                                                       "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                                       "HKEY_CURRENT_CONFIG"};

// A cursor over one line's text.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return at_end() ? '\0' : text[pos]; }
    void skip_blanks() {
        while (!at_end() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    }
    std::string_view rest() const { return text.substr(std::min(pos, text.size())); }
    bool take_prefix_nocase(std::string_view prefix) {
        const auto r = rest();
        if (r.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = r[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i])
                return false;
        }
        pos += prefix.size();
        return true;
    }
};

using Parsed = std::optional<std::string>; // an error message, or none

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A quoted string with the escapes \\ and \"; the cursor stands on the quote.
Parsed read_quoted(Cursor& c, std::string& out, std::string_view what) {
    ++c.pos;
    while (true) {
        if (c.at_end())
            return std::string(what) + " is not closed by a quote";
        const char ch = c.text[c.pos++];
        if (ch == '"')
            return std::nullopt;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        const char escaped = c.peek();
        if (escaped != '\\' && escaped != '"')
            return "unknown escape \\" + std::string(1, escaped == '\0' ? ' ' : escaped) + " in " +
                   std::string(what) + " (only \\\\ and \\\" are known)";
        out += escaped;
        ++c.pos;
    }
}

Parsed expect_end(Cursor& c, std::string_view after) {
    c.skip_blanks();
    if (!c.at_end())
        return "unexpected text " + excerpt(c.rest()) + " after " + std::string(after);
    return std::nullopt;
}

Parsed read_hex_bytes(Cursor& c, std::vector<std::uint8_t>& bytes) {
    c.skip_blanks();
    if (c.at_end())
        return std::nullopt; // no data at all is a value of zero bytes
    while (true) {
        const std::size_t start = c.pos;
        int value = 0;
        while (!c.at_end() && hex_digit(c.peek()) >= 0 && c.pos - start < 2)
            value = value * 16 + hex_digit(c.text[c.pos++]);
        if (c.pos == start || (!c.at_end() && hex_digit(c.peek()) >= 0))
            return "bad hex byte " + excerpt(c.rest().substr(0, 8)) +
                   " (bytes are two hex digits separated by commas)";
        bytes.push_back(static_cast<std::uint8_t>(value));
        c.skip_blanks();
        if (c.at_end())
            return std::nullopt;
        if (c.peek() != ',')
            return "expected ',' between hex bytes, found " + excerpt(c.rest());
        ++c.pos;
        c.skip_blanks();
        if (c.at_end())
            return std::string("a hex byte list ends with ','");
    }
}

Parsed read_dword(Cursor& c, RegistryValue& value) {
    const auto digits = c.rest();
    const auto end = digits.find_first_of(" \t");
    const auto number = digits.substr(0, end);
    std::uint32_t v = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v, 16);
    if (number.empty() || number.size() > 8 || ec != std::errc() ||
        ptr != number.data() + number.size())
        return "dword data " + excerpt(number) + " is not 1 to 8 hex digits";
    c.pos += number.size();
    value = RegistryValue::dword(v);
    return expect_end(c, "the dword data");
}

Parsed read_hex_type(Cursor& c, ULONG& type) {
    const auto close = c.rest().find(')');
    const auto number = c.rest().substr(0, close);
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), type, 16);
    if (close == std::string_view::npos || number.empty() || number.size() > 8 ||
        ec != std::errc() || ptr != number.data() + number.size())
        return "the type in hex(...) must be 1 to 8 hex digits";
    c.pos += number.size() + 1;
    if (c.peek() != ':')
        return std::string("expected ':' after hex(...)");
    ++c.pos;
    return std::nullopt;
}

Parsed read_string_data(Cursor& c, RegistryValue& value) {
    std::string text;
    if (auto error = read_quoted(c, text, "the string data"))
        return error;
    value = RegistryValue::string(text); // valid UTF-8: lines are checked when split
    return expect_end(c, "the closing quote");
}

// What follows "=": a delete mark, a string, dword or hex data.
Parsed read_data(Cursor& c, std::optional<RegistryValue>& value) {
    c.skip_blanks();
    if (c.peek() == '-') {
        ++c.pos;
        value.reset();
        return expect_end(c, "'-'");
    }
    RegistryValue v;
    Parsed error;
    if (c.peek() == '"') {
        error = read_string_data(c, v);
    } else if (c.take_prefix_nocase("dword:")) {
        error = read_dword(c, v);
    } else if (c.take_prefix_nocase("hex:")) {
        v.type = REG_BINARY;
        error = read_hex_bytes(c, v.data);
    } else if (c.take_prefix_nocase("hex(")) {
        error = read_hex_type(c, v.type);
        if (!error)
            error = read_hex_bytes(c, v.data);
    } else {
        return "unknown value data " + excerpt(c.rest()) +
               " (expected \"text\", dword:, hex:, hex(N): or -)";
    }
    value = std::move(v);
    return error;
}

Parsed read_value_line(std::string_view text, ValueOp& op) {
    Cursor c{text};
    if (c.peek() == '@') {
        ++c.pos;
    } else if (auto error = read_quoted(c, op.name, "the value name")) {
        return error;
    } else if (auto name_error = registry_value_name_error(op.name)) {
        return name_error;
    }
    c.skip_blanks();
    if (c.peek() != '=')
        return "expected '=' after the value name, found " + excerpt(c.rest());
    ++c.pos;
    return read_data(c, op.value);
}

Parsed read_key_line(std::string_view text, Section& section) {
    if (!text.ends_with(']'))
        return "the key line " + excerpt(text) + " does not end with ']'";
    auto path = text.substr(1, text.size() - 2);
    if (path.starts_with('-')) {
        section.remove = true;
        path.remove_prefix(1);
    }
    section.path = split_levels(path);
    return key_path_error(section.path);
}

} // namespace

std::vector<std::string> split_levels(std::string_view path) {
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (true) {
        const auto end = path.find('\\', start);
        levels.emplace_back(path.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return levels;
        start = end + 1;
    }
}

bool equal_levels(const std::string& a, const std::string& b) {
    return regtext::equal_folded(a, b);
}

std::string excerpt(std::string_view text) {
    return regtext::excerpt(text);
}

std::optional<std::string> key_path_error(const std::vector<std::string>& levels) {
    if (levels.size() > kMaxKeyDepth)
        return std::string("the key path is deeper than 512 levels");
    bool known_root = false;
    for (const auto root : kRootKeys)
        known_root = known_root || regtext::equal_folded(levels.front(), root);
    if (!known_root)
        return "the key path must start with a root key such as HKEY_LOCAL_MACHINE, not " +
               excerpt(levels.front());
    for (const auto& level : levels) {
        if (level.empty())
            return std::string("the key path has an empty level");
        if (auto error = registry_key_name_error(level))
            return error;
    }
    return std::nullopt;
}

RegResult<std::vector<Section>> parse_sections(const std::vector<Line>& lines) {
    std::vector<Section> sections;
    for (const auto& line : lines) {
        const std::string_view text = line.text;
        if (text.empty() || text.starts_with(';'))
            continue;
        Parsed error;
        if (text.starts_with('[')) {
            Section section;
            section.line = line.number;
            error = read_key_line(text, section);
            sections.push_back(std::move(section));
        } else if (text.starts_with('"') || text.starts_with('@')) {
            if (sections.empty())
                return RegError{line.number, "a value comes before the first key"};
            if (sections.back().remove)
                return RegError{line.number, "a value follows a key that is being deleted"};
            ValueOp op;
            op.line = line.number;
            error = read_value_line(text, op);
            sections.back().values.push_back(std::move(op));
        } else {
            error = "the line " + excerpt(text) + " is not a key, a value or a comment";
        }
        if (error)
            return RegError{line.number, *error};
    }
    return sections;
}

} // namespace hk::regfile
