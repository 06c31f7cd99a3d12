// Reading JSON from outside safely whatever its shape: a cap on how deep
// arrays and objects may sit inside one another, found before the text is
// parsed, and a short quote of a value for messages, built without recursion,
// so that no input can run the stack out.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace card {

// Deeper than any plan or air file needs (theirs are four or five levels),
// and shallow enough for any code that walks a parsed tree.
inline constexpr std::size_t kMaxJsonNesting = 64;

// The byte offset of the first '[' or '{' that opens a level deeper than
// `limit`, outside strings and comments (// and /* */); none when the text
// stays within it. Text that is not JSON is scanned all the same: the parser
// says what is wrong with it.
std::optional<std::size_t> json_too_deep(std::string_view text,
                                         std::size_t limit = kMaxJsonNesting);

// "nested deeper than 64 levels of arrays and objects", for the messages.
std::string json_nesting_problem(std::size_t limit = kMaxJsonNesting);

// A value as a message shows it: compact JSON, strings quoted, cut to
// `width` characters ending in "..." when longer.
std::string json_excerpt(const nlohmann::json& value, std::size_t width = 40);

} // namespace card
