#include "app/tvcard/pictures/svg_scan_chart.h"

#include "app/tvcard/pictures/svg_writer.h"

#include <algorithm>
#include <cstdio>

namespace tvcard {

namespace {

constexpr double kLeft = 70, kRight = 20, kTop = 50, kPlotHeight = 260, kBottom = 70;
constexpr double kPitch = 14, kBarWidth = 10;
constexpr int kValueTicks = 4;
const char* kLockedColour = "#2b7bb9";
const char* kUnlockedColour = "#b0b0b0";

struct Frame {
    double width;
    double bottom; // y of the value axis' zero
    double value_max;
    double y(double value) const {
        return bottom - std::clamp(value / value_max, 0.0, 1.0) * kPlotHeight;
    }
};

void draw_value_axis(SvgWriter& svg, const Frame& f, const std::string& name) {
    svg.open("g", {{"class", "axis value-axis"}});
    for (int i = 0; i <= kValueTicks; ++i) {
        double value = f.value_max * i / kValueTicks;
        double y = f.y(value);
        svg.element("line", {{"class", "grid"},
                             {"x1", svg_number(kLeft)},
                             {"x2", svg_number(kLeft + f.width)},
                             {"y1", svg_number(y)},
                             {"y2", svg_number(y)},
                             {"stroke", "#e4e4e4"}});
        svg.element("text",
                    {{"class", "tick"},
                     {"x", svg_number(kLeft - 6)},
                     {"y", svg_number(y + 4)},
                     {"text-anchor", "end"},
                     {"font-size", "11"}},
                    svg_number(value));
    }
    svg.element("line", {{"x1", svg_number(kLeft)},
                         {"x2", svg_number(kLeft)},
                         {"y1", svg_number(kTop)},
                         {"y2", svg_number(f.bottom)},
                         {"stroke", "black"}});
    const double middle = kTop + kPlotHeight / 2;
    svg.element("text",
                {{"class", "axis-label"},
                 {"x", "18"},
                 {"y", svg_number(middle)},
                 {"text-anchor", "middle"},
                 {"font-size", "12"},
                 {"transform", "rotate(-90 18 " + svg_number(middle) + ")"}},
                name);
    svg.close();
}

void draw_bars(SvgWriter& svg, const Frame& f, const std::vector<ScanBar>& bars) {
    svg.open("g", {{"class", "bars"}});
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const ScanBar& b = bars[i];
        const double x = kLeft + kPitch * i + (kPitch - kBarWidth) / 2;
        // An unlocked channel keeps a sliver, so the gap in the chart reads
        // as a channel scanned, not one missing.
        const double top = std::min(f.y(b.value), f.bottom - 1);
        char tip[160];
        std::snprintf(tip, sizeof tip, "channel %u, %.2f MHz: %s%s%s", b.channel, b.frequency / 1e6,
                      b.locked ? "locked" : "no lock", b.label.empty() ? "" : ", ",
                      b.label.c_str());
        svg.titled("rect",
                   {{"class", b.locked ? "bar locked" : "bar unlocked"},
                    {"data-channel", std::to_string(b.channel)},
                    {"data-value", svg_number(b.value)},
                    {"x", svg_number(x)},
                    {"y", svg_number(top)},
                    {"width", svg_number(kBarWidth)},
                    {"height", svg_number(f.bottom - top)},
                    {"fill", b.locked ? kLockedColour : kUnlockedColour}},
                   tip);
        svg.element("text",
                    {{"class", "tick channel"},
                     {"x", svg_number(x + kBarWidth / 2)},
                     {"y", svg_number(f.bottom + 14)},
                     {"text-anchor", "middle"},
                     {"font-size", "8"}},
                    std::to_string(b.channel));
    }
    svg.close();
}

void draw_channel_axis(SvgWriter& svg, const Frame& f) {
    svg.open("g", {{"class", "axis channel-axis"}});
    svg.element("line", {{"x1", svg_number(kLeft)},
                         {"x2", svg_number(kLeft + f.width)},
                         {"y1", svg_number(f.bottom)},
                         {"y2", svg_number(f.bottom)},
                         {"stroke", "black"}});
    svg.element("text",
                {{"class", "axis-label"},
                 {"x", svg_number(kLeft + f.width / 2)},
                 {"y", svg_number(f.bottom + 36)},
                 {"text-anchor", "middle"},
                 {"font-size", "12"}},
                "channel");
    svg.close();
}

void draw_legend(SvgWriter& svg, const Frame& f) {
    svg.open("g", {{"class", "legend"}});
    const double y = f.bottom + 50;
    const struct {
        const char* colour;
        const char* text;
    } keys[] = {{kLockedColour, "locked"}, {kUnlockedColour, "no lock"}};
    double x = kLeft;
    for (const auto& key : keys) {
        svg.element("rect", {{"x", svg_number(x)},
                             {"y", svg_number(y)},
                             {"width", "10"},
                             {"height", "10"},
                             {"fill", key.colour}});
        svg.element("text",
                    {{"x", svg_number(x + 14)}, {"y", svg_number(y + 9)}, {"font-size", "11"}},
                    key.text);
        x += 80;
    }
    svg.close();
}

} // namespace

std::string scan_chart_svg(const ScanChart& chart) {
    Frame f{std::max<double>(kPitch * chart.bars.size(), 160), kTop + kPlotHeight,
            chart.value_max > 0 ? chart.value_max : 1};
    SvgWriter svg(kLeft + f.width + kRight, kTop + kPlotHeight + kBottom);
    svg.element("title", {}, chart.title);
    svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    svg.element("text",
                {{"class", "title"},
                 {"x", svg_number(kLeft)},
                 {"y", "28"},
                 {"font-size", "16"},
                 {"font-weight", "bold"}},
                chart.title);
    draw_value_axis(svg, f, chart.value_axis);
    draw_bars(svg, f, chart.bars);
    draw_channel_axis(svg, f);
    draw_legend(svg, f);
    return svg.finish();
}

} // namespace tvcard
