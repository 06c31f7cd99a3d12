// Air descriptions in JSON, for scenarios beyond the built-in air:
//
//     { "stations": [
//         { "name": "WAAA", "channel": 3, "kind": "analog", "connector": "outside",
//           "level_dbmv": 6, "noise_dbmv": -50 },
//         { "frequency": 573250000, "kind": "8vsb", "level_dbmv": -10,
//           "echoes": [ { "delay_us": 3.0, "amplitude": 0.3, "moving": false } ],
//           "cochannel": false,
//           "fade": { "at": 10, "over": 2, "loss_db": 25 },
//           "disappears_at": 30 } ] }
//
// A station is on a US broadcast channel ("channel", 2 to 69) or at a
// frequency in Hz ("frequency", the channel-plan form: the visual carrier
// position, digital stations included); one of the two, not both. "kind" is
// analog, 8vsb, 64qam or 256qam (any case, hyphen or not). Everything else is
// optional: "connector" outside (default) or inside, "level_dbmv" 0, "noise_dbmv"
// -50, no echoes (delay in microseconds, amplitude 0 to 1 relative to the main
// path), no co-channel interference, no fade, never gone. Times ("at", "over",
// "disappears_at") are seconds of virtual time. Comments (// and /* */) are
// allowed; unknown keys are refused, so a misspelt one does not pass unnoticed.
#pragma once

#include "card/air/air.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace card {

// What was wrong with an air description, in one line naming the file, the
// place in it and the fault, e.g.
//     air file 'scan.json': stations[2].kind: "9vsb" is not a modulation (analog, 8vsb, 64qam,
//     256qam) air file 'scan.json', line 4, column 7: not JSON: ...
class AirFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An air description larger than this is refused unread: thousands of
// stations fit well inside it, and /dev/zero does not run memory out.
inline constexpr std::size_t kMaxAirFileBytes = std::size_t{4} << 20;

// `source` names the text in messages ("air file 'x.json'").
Air parse_air_json(std::string_view text, std::string_view source = "air description");
Air load_air_file(const std::string& path);

// The description of `air` in the form parse_air_json reads (stations by
// frequency, every field written), so a user can start from the built-in air.
std::string air_to_json(const Air& air);

} // namespace card
