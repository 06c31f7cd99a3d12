// What tvcard --version prints: the project's version and the source
// revision the build was made from.
#pragma once

#include <string>

namespace tvcard {

// "tvcard 0.1.0 (revision 9c3cd85f21aa)\n"
std::string version_text();

} // namespace tvcard
