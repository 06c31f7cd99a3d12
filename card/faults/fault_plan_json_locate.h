// Finding where a value sits in JSON text, so that a message about a plan's
// content can name the line and column as well as the path: the parsed tree
// keeps no positions, and a user fixes a file by its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace card {

// One step down a JSON tree: a member name or an array index.
using JsonStep = std::variant<std::string, std::size_t>;
using JsonPath = std::vector<JsonStep>;

// "faults[2].byte"; "" for the root.
std::string json_path_text(const JsonPath& path);

// The byte offset where the value at `path` starts in `text`, which must be
// JSON that parsed (// and /* */ comments allowed). When a step cannot be
// followed (a member named with escapes, say) the deepest value found is
// given. Runs in one pass without recursion, whatever the nesting.
std::size_t locate_json_value(std::string_view text, const JsonPath& path);

struct TextPosition {
    std::size_t line = 1;   // from 1
    std::size_t column = 1; // from 1, in bytes
};
TextPosition text_position(std::string_view text, std::size_t offset);

} // namespace card
