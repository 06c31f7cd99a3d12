#include "app/tvcard/version.h"

#include "tvcard_version.h"

namespace tvcard {

std::string version_text() {
    return std::string("tvcard ") + TVCARD_VERSION + " (revision " + TVCARD_REVISION + ")\n";
}

} // namespace tvcard
