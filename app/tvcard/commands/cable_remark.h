// What a user sees on a cable (QAM) channel, said where it is seen. The
// tracking thread's cycle of operations (acquire, track, acquire, direct
// tune, track) locks a 64-QAM station in the direct tune and loses it at
// once, because the failed search before it left the library's stop request
// set; the 256-QAM program is never run at all. That is how the drivers are
// meant to behave, so tvcard explains it instead of hiding it.
#pragma once

#include "card/chips/tuner_module.h"

#include <optional>
#include <string>

namespace tvcard {

// "64-QAM" or "256-QAM" when the tuner module receives a cable station,
// nothing otherwise.
std::optional<std::string> cable_modulation(const card::Reception& reception);

// The word in a scan row's station cell: "(64-QAM cable: not held)".
std::string cable_row_word(const std::string& modulation);

// watch's line: why the station comes and goes, or never comes.
std::string cable_watch_line(const std::string& modulation);

} // namespace tvcard
