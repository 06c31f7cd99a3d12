// The stages of reading a .reg file, shared by the reader's files: bytes to
// UTF-8 text, text to logical lines, lines to sections of value operations.
#pragma once

#include "platform/kernel/registry/reg_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk::regfile {

// The file's bytes as UTF-8 text without a byte order mark.
RegResult<std::string> decode_to_utf8(std::string_view file_bytes);

// A line as the parser sees it: continued lines joined, line end and trailing
// blanks removed, numbered by the physical line it starts on.
struct Line {
    std::size_t number = 0;
    std::string text;
};
RegResult<std::vector<Line>> logical_lines(std::string_view utf8);

struct ValueOp {
    std::size_t line = 0;
    std::string name;                   // "" is the default value
    std::optional<RegistryValue> value; // none: delete the value
};
struct Section {
    std::size_t line = 0;
    std::vector<std::string> path; // full path, root key first
    bool remove = false;           // a [-path] section
    std::vector<ValueOp> values;
};
// Everything after the header line.
RegResult<std::vector<Section>> parse_sections(const std::vector<Line>& lines);

// A full key path split into its levels; the first must be one of the
// platform's root keys. `what` names the path in messages.
std::optional<std::string> key_path_error(const std::vector<std::string>& levels);
std::vector<std::string> split_levels(std::string_view path);

bool equal_levels(const std::string& a, const std::string& b);

// A quoted excerpt of outside text for messages, cut short when long.
std::string excerpt(std::string_view text);

} // namespace hk::regfile
