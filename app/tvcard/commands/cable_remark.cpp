#include "app/tvcard/commands/cable_remark.h"

namespace tvcard {

std::optional<std::string> cable_modulation(const card::Reception& reception) {
    if (!reception.station)
        return std::nullopt;
    switch (reception.station->modulation) {
    case card::Modulation::Qam64:
        return "64-QAM";
    case card::Modulation::Qam256:
        return "256-QAM";
    default:
        return std::nullopt;
    }
}

std::string cable_row_word(const std::string& modulation) {
    return "(" + modulation + " cable: not held)";
}

std::string cable_watch_line(const std::string& modulation) {
    if (modulation == "64-QAM")
        return "This is a 64-QAM cable station: the tracking cycle locks it in its direct tune and "
               "loses it at once, since the search before left the stop request set (see 'tvcard "
               "help air').\n";
    return "This is a " + modulation +
           " cable station: the tracking cycle never runs the 256-QAM program, so it is never "
           "acquired (see 'tvcard help air').\n";
}

} // namespace tvcard
