// What the tuner module receives, as a signal meter on the card would show it:
// the station at the tuned frequency, its level and signal to noise, and
// whether the module's path (analog or digital) suits it.
#pragma once

#include "card/chips/tuner_module.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tvcard {

nlohmann::json reception_json(const card::Reception& reception);
// One line: "On the air: WAAA (analog) on the outside connector, ..."
std::string reception_text(const card::Reception& reception);

} // namespace tvcard
