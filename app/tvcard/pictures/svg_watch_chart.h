// The picture of a watch (watch --svg): the demodulator's lock, quality and
// error count over virtual time in three panels on one time axis, with each
// lock and loss the driver saw marked by a labelled vertical line.
#pragma once

#include "platform/kernel/hk_core.h"

#include <cstdint>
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
    std::string title;
    hk::VirtualTime from = 0; // the time axis
    hk::VirtualTime to = 0;
    std::vector<WatchSample> samples;
    std::vector<WatchEvent> events;
};

std::string watch_chart_svg(const WatchChart& chart);

} // namespace tvcard
