// The picture of a watch (watch --svg): the demodulator's lock, quality and
// error count over virtual time in three panels on one time axis, with each
// lock and loss the driver saw marked by a labelled vertical line. The error
// panel is on a logarithmic scale, so one burst does not flatten the polls
// around it. The title names the mode, the channel and the station watched,
// then the card, the air and the poll period.
#pragma once

#include "app/tvcard/pictures/chart_title.h"
#include "platform/kernel/hk_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

struct WatchSample {
    hk::VirtualTime time = 0;
    bool locked = false;
    double snr_db = 0;
    std::uint64_t errors = 0; // read by the driver since the previous sample
};

struct WatchEvent {
    hk::VirtualTime time = 0;
    bool locked = false; // gained, or lost
};

struct WatchChart {
    ChartSubject subject;
    std::optional<std::uint32_t> frequency; // tuned, as the driver answers it (Hz)
    std::string input;                      // "outside connector"; "" when not known
    std::string station;                    // on the air there; "" for none
    hk::VirtualTime every = 0;              // the poll period
    hk::VirtualTime from = 0;               // the time axis
    hk::VirtualTime to = 0;
    std::vector<WatchSample> samples;
    std::vector<WatchEvent> events;
};

// "Demodulator watch, ATSC mode, channel 27 (549.25 MHz), outside connector,
// KDDD-DT", then the
// card, the air and the poll period.
ChartTitle watch_chart_title(const WatchChart& chart);

std::string watch_chart_svg(const WatchChart& chart);

} // namespace tvcard
