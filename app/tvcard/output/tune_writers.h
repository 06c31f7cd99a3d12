// A tune's result in the forms tvcard prints: words for people and JSON for
// programs. The watch that tunes first shows the same.
#pragma once

#include "app/tvcard/commands/tune_result.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tvcard {

// The "requests" list: each request in the order sent.
nlohmann::json tune_requests_json(const TuneResult& result);

// What a refused frequency leaves to report besides the error: the requests
// and the PLL writes that went out to the tuner's address.
nlohmann::json tune_refusal_json(const TuneResult& result);

nlohmann::json tune_json(const TuneResult& result);
std::string tune_text(const TuneResult& result);

} // namespace tvcard
