// A watch's poll as compact JSON, the text of its line and of its place in
// the result. An hour's watch makes 14,400 of them, mostly of one reading at
// other times. nlohmann keeps an object's members in name order, which puts
// the time last, so the text before the time's digits is made again only
// when the reading or the errors change.
#pragma once

#include "app/tvcard/commands/demod_reading.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tvcard {

// The record of a poll: the reading, and the errors the driver read since
// the poll before.
nlohmann::json poll_json(const DemodReading& reading, std::uint64_t errors_read);

class PollJsonText {
  public:
    // What poll_json(reading, errors_read) dumps compact, invalid UTF-8
    // replaced; it holds until the next call.
    const std::string& text(const DemodReading& reading, std::uint64_t errors_read);

  private:
    std::optional<DemodReading> untimed_; // the last reading, its time left out
    std::uint64_t errors_read_ = 0;
    std::string head_; // the text up to the time's digits; empty when the time is not last
    std::string text_;
};

} // namespace tvcard
