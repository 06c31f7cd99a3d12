#include "app/tvcard/commands/unchecked_values.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/quantities.h"

namespace tvcard {

std::uint32_t unchecked_value_of(const std::string& word, const std::string& what,
                                 const std::string& usage) {
    auto number = parse_integer(word);
    if (!number || *number < 0 || *number > 0xFFFFFFFFLL)
        throw UsageError("'" + word + "' is not a " + what + " name or a 32-bit number", usage);
    return static_cast<std::uint32_t>(*number);
}

std::int64_t unchecked_pin_of(const std::string& word, const std::string& usage) {
    auto number = parse_integer(word);
    if (!number || *number < -1 || *number > 0xFFFFFFFFLL)
        throw UsageError("'" + word + "' is not an input pin index (-1 for none, or 0 and up)",
                         usage);
    return *number;
}

bool is_mode_word(const std::string& word) {
    return word == "tv" || word == "atsc";
}

bool is_input_word(const std::string& word) {
    return word == "inside" || word == "outside";
}

} // namespace tvcard
