// The values --unchecked lets through: any number where tvcard otherwise
// knows only a few names, so that the drivers' own refusals can be reached.
#pragma once

#include <cstdint>
#include <string>

namespace tvcard {

// A 32-bit value, decimal or 0x hex; a usage error naming `what` otherwise.
std::uint32_t unchecked_value_of(const std::string& word, const std::string& what,
                                 const std::string& usage);
// A crossbar input pin index: -1 for none, or any 32-bit index.
std::int64_t unchecked_pin_of(const std::string& word, const std::string& usage);

bool is_mode_word(const std::string& word);  // tv, atsc
bool is_input_word(const std::string& word); // inside, outside

} // namespace tvcard
