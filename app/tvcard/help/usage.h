#pragma once

#include <string>

namespace tvcard {

// What tvcard --help prints.
std::string usage_text();

} // namespace tvcard
