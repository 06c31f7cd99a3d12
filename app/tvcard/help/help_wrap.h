// Laying out help text for a terminal: paragraphs wrapped to the width, lists
// of terms with their text in a column.
#pragma once

#include "app/tvcard/help/help_model.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tvcard::help {

inline constexpr std::size_t kTextWidth = 79;
inline constexpr std::size_t kTermColumn = 28;

// `text` wrapped at word boundaries to kTextWidth, every line indented by
// `indent`; each line ends in a newline. A word longer than a line stands alone.
std::string wrapped(std::string_view text, std::size_t indent);

// `text` wrapped the same way, its first line from the margin and the lines
// after it indented by `indent`.
std::string hanging(std::string_view text, std::size_t indent);

// "  TERM" and its text from `column` on (on the next line when the term
// reaches the column), wrapped with the same hanging indent.
std::string term_list(const std::vector<Term>& terms, std::size_t indent = 2,
                      std::size_t column = kTermColumn);

// Each example as "  $ LINE" (never wrapped, so it can be copied) and what it
// does below it.
std::string example_list(const std::vector<Example>& examples);

// "  File NAME:" and the contents, every line indented by four.
std::string file_text(const ExampleFile& file);

// Blocks one after the other, a blank line between them.
std::string blocks_text(const std::vector<Block>& blocks, std::size_t indent = 0);

} // namespace tvcard::help
