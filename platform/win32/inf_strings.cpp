// %key% replacement from the [Strings] section.
#include "platform/win32/inf_parse_internal.h"
#include "platform/win32/pnp_errors.h"

#include <cctype>
#include <map>

namespace win32host::detail {
namespace {

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool all_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

using StringTable = std::map<std::string, std::string>; // folded key -> value

Outcome<StringTable, InfError> read_string_table(const InfFile& inf) {
    StringTable table;
    const InfSection* strings = inf.section("Strings");
    if (strings == nullptr) {
        return table;
    }
    for (const InfLine& line : strings->lines) {
        if (!line.key || line.key->empty()) {
            return InfError{line.line, ERROR_GENERAL_SYNTAX,
                            "[Strings] line without a key (expected key = \"text\")"};
        }
        if (line.fields.size() != 1) {
            return InfError{line.line, ERROR_GENERAL_SYNTAX,
                            "[Strings] value of \"" + *line.key +
                                "\" holds a comma; quote the text"};
        }
        table.emplace(folded(*line.key), line.fields.front()); // the first definition counts
    }
    return table;
}

// Replaces the references in one piece of text; the line's length budget
// shrinks by what it produces.
std::optional<InfError> substitute(std::string& text, const StringTable& table, std::size_t line,
                                   std::size_t& budget) {
    if (text.find('%') == std::string::npos) {
        if (text.size() > budget) {
            return InfError{line, ERROR_GENERAL_SYNTAX, "line too long"};
        }
        budget -= text.size();
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            const std::size_t close = text.find('%', i + 1);
            if (close == std::string::npos) {
                return InfError{line, ERROR_GENERAL_SYNTAX,
                                "unterminated %string% reference in \"" + text + "\""};
            }
            const std::string name = text.substr(i + 1, close - i - 1);
            const auto found = table.find(folded(name));
            if (found != table.end()) {
                out += found->second;
            } else if (all_digits(name)) {
                out += "%" + name + "%"; // a directory id, for the platform to resolve
            } else {
                return InfError{line, ERROR_GENERAL_SYNTAX,
                                "string %" + name + "% is not defined in [Strings]"};
            }
            i = close;
        }
        if (out.size() > budget) {
            return InfError{line, ERROR_GENERAL_SYNTAX,
                            "line longer than " + std::to_string(kMaxInfLineChars) +
                                " characters after string replacement"};
        }
    }
    budget -= out.size();
    text = std::move(out);
    return std::nullopt;
}

} // namespace

std::optional<InfError> substitute_inf_strings(InfFile& inf) {
    auto table = read_string_table(inf);
    if (!table) {
        return table.error();
    }
    for (InfSection& section : inf.mutable_sections()) {
        if (inf_names_equal(section.name, "Strings")) {
            continue;
        }
        for (InfLine& line : section.lines) {
            std::size_t budget = kMaxInfLineChars;
            if (line.key) {
                if (auto error = substitute(*line.key, table.value(), line.line, budget)) {
                    return error;
                }
            }
            for (std::string& field : line.fields) {
                if (auto error = substitute(field, table.value(), line.line, budget)) {
                    return error;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace win32host::detail
