// "Did you mean": the known names nearest a misspelt one, by the edits that
// turn one into the other (a letter added, dropped, changed, or two swapped),
// a name that begins with what was typed counting as near.
#pragma once

#include <string>
#include <vector>

namespace tvcard {

// The nearest one or two of `known`, none when nothing is near enough to be
// what was meant.
std::vector<std::string> nearest_names(const std::string& typed,
                                       const std::vector<std::string>& known);

// "Did you mean 'tune'?", "Did you mean '--channel' or '--chanel2'?", or "".
std::string did_you_mean(const std::string& typed, const std::vector<std::string>& known);

} // namespace tvcard
