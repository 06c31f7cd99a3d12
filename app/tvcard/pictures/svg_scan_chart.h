// The picture of a scan (scan --svg): a bar a locked channel, its height the
// reception quality; every channel that did not lock marked by a cross on the
// base line (amber where a station is on the air there, grey where nothing
// is), so that gaps read as channels scanned and the legend has something to
// point at. The title names the mode, the channels and the input, then the
// card, the air and the stations found.
#pragma once

#include "app/tvcard/pictures/chart_title.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvcard {

struct ScanBar {
    unsigned channel = 0;
    std::uint32_t frequency = 0; // Hz
    bool locked = false;
    double value = 0;    // on the chart's scale, 0 .. value_max; only a locked channel has one
    std::string label;   // what the bar's tooltip says about it: "score 100", "SNR 56.0 dB"
    std::string station; // on the air there, locked or not; "" for nothing
    bool tuned = true;   // the driver took the frequency
};

struct ScanChart {
    ChartSubject subject;
    std::string input;      // "outside connector"
    std::string value_axis; // "score (0-100)", "SNR (dB)"
    double value_max = 100; // the axis runs to the round value at or above it
    std::vector<ScanBar> bars;
};

// "Channel scan, ATSC mode, channels 13 to 18, outside connector", then the
// card, the air and the stations locked and on the air without lock.
ChartTitle scan_chart_title(const ScanChart& chart);

std::string scan_chart_svg(const ScanChart& chart);

} // namespace tvcard
