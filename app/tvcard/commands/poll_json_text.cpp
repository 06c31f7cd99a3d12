#include "app/tvcard/commands/poll_json_text.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tvcard {

namespace {

// A poll holds numbers and the chip's own names only; the handler is the one
// the result's lists are written with.
std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

nlohmann::json poll_json(const DemodReading& reading, std::uint64_t errors_read) {
    nlohmann::json poll = reading_json(reading);
    poll["errors_read"] = errors_read;
    return poll;
}

const std::string& PollJsonText::text(const DemodReading& reading, std::uint64_t errors_read) {
    DemodReading untimed = reading;
    untimed.time = 0;
    if (!untimed_ || !(*untimed_ == untimed) || errors_read != errors_read_) {
        head_ = compact(poll_json(untimed, errors_read));
        // The last member at the top, not one of a nested object (that
        // would end in a second brace).
        constexpr std::string_view kTimeLast = "\"time_100ns\":0}";
        if (std::string_view(head_).ends_with(kTimeLast))
            head_.resize(head_.size() - 2);
        else
            head_.clear();
        untimed_ = untimed;
        errors_read_ = errors_read;
    }
    if (head_.empty()) {
        text_ = compact(poll_json(reading, errors_read));
        return text_;
    }
    text_ = head_;
    text_ += std::to_string(reading.time);
    text_ += '}';
    return text_;
}

} // namespace tvcard
