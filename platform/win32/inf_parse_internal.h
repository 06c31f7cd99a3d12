// The steps of reading an INF file: bytes to text, text to lines, string keys
// replaced. See inf_file.h for the syntax.
#pragma once

#include "platform/win32/inf_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace win32host::detail {

// The file's text as UTF-8, without byte order mark; stops at a Ctrl-Z.
Outcome<std::string, InfError> decode_inf_bytes(std::string_view bytes);

struct RawInfLine {
    std::size_t line = 0;
    bool is_header = false;
    std::string section; // for a header
    std::optional<std::string> key;
    std::vector<std::string> fields;
};

// Logical lines: comments removed, continuations joined, quotes resolved.
Outcome<std::vector<RawInfLine>, InfError> lex_inf_text(std::string_view text);

// Replaces %key% in every section but [Strings] from the [Strings] section.
std::optional<InfError> substitute_inf_strings(InfFile& inf);

} // namespace win32host::detail
