// The picture of a scan (scan --svg): one bar a channel, its height the
// reception quality, locked channels coloured, the others grey, with the
// channel axis, the quality axis and a title naming the mode and the air.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvcard {

struct ScanBar {
    unsigned channel = 0;
    std::uint32_t frequency = 0; // Hz
    bool locked = false;
    double value = 0;  // on the chart's scale, 0 .. value_max
    std::string label; // what the bar's tooltip says about it: "score 100", "SNR 56.0 dB"
};

struct ScanChart {
    std::string title;      // "Channel scan, ATSC mode, built-in air"
    std::string value_axis; // "score (0-100)", "SNR (dB)"
    double value_max = 100;
    std::vector<ScanBar> bars;
};

std::string scan_chart_svg(const ScanChart& chart);

} // namespace tvcard
