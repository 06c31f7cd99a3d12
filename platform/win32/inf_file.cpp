#include "platform/win32/inf_file.h"
#include "platform/win32/inf_parse_internal.h"
#include "platform/win32/pnp_errors.h"

#include <cctype>
#include <map>

namespace win32host {
namespace {

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Joins the lexed lines into sections; repeated sections are one.
Outcome<InfFile, InfError> build_sections(std::vector<detail::RawInfLine> raw) {
    InfFile inf;
    std::vector<InfSection>& sections = inf.mutable_sections();
    std::map<std::string, std::size_t> index; // folded name -> place
    InfSection* current = nullptr;
    for (detail::RawInfLine& line : raw) {
        if (line.is_header) {
            const auto [it, added] = index.emplace(folded(line.section), sections.size());
            if (added) {
                sections.push_back(InfSection{line.section, line.line, {}});
            }
            current = &sections[it->second];
            continue;
        }
        if (current == nullptr) {
            return InfError{line.line, ERROR_EXPECTED_SECTION_NAME,
                            "line outside of any section (expected a [section] header first)"};
        }
        if (line.key && line.key->empty()) {
            return InfError{line.line, ERROR_GENERAL_SYNTAX, "empty key before '='"};
        }
        current->lines.push_back(InfLine{line.line, std::move(line.key), std::move(line.fields)});
    }
    return inf;
}

} // namespace

std::string InfError::to_string() const {
    if (line == 0) {
        return message;
    }
    return "line " + std::to_string(line) + ": " + message;
}

bool inf_names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

const InfSection* InfFile::section(std::string_view name) const {
    for (const InfSection& section : sections_) {
        if (inf_names_equal(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const InfLine* InfFile::line_with_key(std::string_view section_name, std::string_view key) const {
    const InfSection* found = section(section_name);
    if (found == nullptr) {
        return nullptr;
    }
    for (const InfLine& line : found->lines) {
        if (line.key && inf_names_equal(*line.key, key)) {
            return &line;
        }
    }
    return nullptr;
}

Outcome<InfFile, InfError> parse_inf_text(std::string_view file_bytes) {
    auto text = detail::decode_inf_bytes(file_bytes);
    if (!text) {
        return text.error();
    }
    auto raw = detail::lex_inf_text(text.value());
    if (!raw) {
        return raw.error();
    }
    auto inf = build_sections(std::move(raw.value()));
    if (!inf) {
        return inf.error();
    }
    if (auto error = detail::substitute_inf_strings(inf.value())) {
        return *error;
    }
    return inf;
}

} // namespace win32host
