#include "app/tvcard/pictures/svg_scan_chart.h"

#include "app/tvcard/pictures/chart_axes.h"
#include "app/tvcard/pictures/svg_writer.h"

#include <algorithm>
#include <cstdio>

namespace tvcard {

namespace {

constexpr double kLeft = 70, kRight = 20, kTop = 60, kPlotHeight = 260, kBottom = 70;
// A channel's slot is at least kPitch wide, wider (up to kWidestPitch) when
// the title and the legend need more room than the channels; its bar fills
// kBarShare of it.
constexpr double kPitch = 14, kWidestPitch = 40, kBarShare = 0.7, kCross = 3;
constexpr int kValueTicks = 5;
const char* kLockedColour = "#2b7bb9";
const char* kNoLockColour = "#8c8c8c";
const char* kOnAirColour = "#d08a00";

struct Frame {
    double width;
    double pitch;
    double bottom; // y of the value axis' zero
    double value_max;
    double y(double value) const {
        return bottom - std::clamp(value / value_max, 0.0, 1.0) * kPlotHeight;
    }
};

void draw_value_axis(SvgWriter& svg, const Frame& f, const std::vector<double>& ticks,
                     const std::string& name) {
    svg.open("g", {{"class", "axis value-axis"}});
    for (double value : ticks) {
        draw_value_tick(svg, kLeft, f.width, f.y(value), value, tick_label(value), 11);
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

// A cross centred at (x, y): the mark of a channel without lock.
std::string cross_path(double x, double y) {
    const std::string l = svg_number(x - kCross), r = svg_number(x + kCross);
    const std::string t = svg_number(y - kCross), b = svg_number(y + kCross);
    return "M" + l + " " + t + " L" + r + " " + b + " M" + l + " " + b + " L" + r + " " + t;
}

void draw_cross(SvgWriter& svg, const std::string& cls, double x, double y, const char* colour) {
    svg.element("path", {{"class", cls},
                         {"d", cross_path(x, y)},
                         {"stroke", colour},
                         {"stroke-width", "1.8"},
                         {"fill", "none"}});
}

std::string tooltip(const ScanBar& b) {
    char head[64];
    std::snprintf(head, sizeof head, "channel %u, %.2f MHz: ", b.channel, b.frequency / 1e6);
    std::string tip = head;
    if (!b.tuned)
        tip += "the driver refused the frequency";
    else if (b.locked)
        tip += "locked";
    else
        tip += "no lock";
    if (!b.label.empty())
        tip += ", " + b.label;
    if (!b.station.empty())
        tip += ", " + b.station + (b.locked ? "" : " on the air");
    return tip;
}

void draw_channels(SvgWriter& svg, const Frame& f, const std::vector<ScanBar>& bars) {
    svg.open("g", {{"class", "bars"}});
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const ScanBar& b = bars[i];
        const double bar_width = f.pitch * kBarShare;
        const double x = kLeft + f.pitch * i + (f.pitch - bar_width) / 2;
        const bool on_air = !b.locked && !b.station.empty();
        svg.open("g", {{"class", std::string("channel ") + (b.locked ? "locked" : "unlocked") +
                                     (on_air ? " on-air" : "")},
                       {"data-channel", std::to_string(b.channel)}});
        svg.element("title", {}, tooltip(b));
        if (b.locked) {
            // A locked channel of no quality keeps a sliver, so it is not
            // taken for one without lock.
            const double top = std::min(f.y(b.value), f.bottom - 1);
            svg.element("rect", {{"class", "bar locked"},
                                 {"data-value", svg_number(b.value)},
                                 {"x", svg_number(x)},
                                 {"y", svg_number(top)},
                                 {"width", svg_number(bar_width)},
                                 {"height", svg_number(f.bottom - top)},
                                 {"fill", kLockedColour}});
        } else {
            draw_cross(svg, on_air ? "mark unlocked on-air" : "mark unlocked", x + bar_width / 2,
                       f.bottom - kCross - 2, on_air ? kOnAirColour : kNoLockColour);
        }
        svg.close();
        svg.element("text",
                    {{"class", "tick channel"},
                     {"x", svg_number(x + bar_width / 2)},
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

// The keys, each drawn as the chart draws what it stands for.
void draw_legend(SvgWriter& svg, const Frame& f) {
    svg.open("g", {{"class", "legend"}});
    const double y = f.bottom + 50;
    double x = kLeft;
    auto label = [&](const char* text) {
        svg.element("text",
                    {{"class", "key"},
                     {"x", svg_number(x + 14)},
                     {"y", svg_number(y + 9)},
                     {"font-size", "11"}},
                    text);
        x += 14 + text_width(text, 11) + 18;
    };
    svg.element("rect", {{"class", "key locked"},
                         {"x", svg_number(x)},
                         {"y", svg_number(y)},
                         {"width", "10"},
                         {"height", "10"},
                         {"fill", kLockedColour}});
    label("locked");
    draw_cross(svg, "key unlocked", x + 5, y + 5, kNoLockColour);
    label("no lock");
    draw_cross(svg, "key unlocked on-air", x + 5, y + 5, kOnAirColour);
    label("on the air, no lock");
    svg.close();
}

std::string channel_list(const std::vector<const ScanBar*>& bars) {
    std::string text;
    for (const ScanBar* b : bars)
        text += (text.empty() ? "" : ", ") + std::to_string(b->channel) + " " + b->station;
    return text;
}

double legend_width() {
    return 3 * 32 + text_width("lockedno lockon the air, no lock", 11);
}

} // namespace

ChartTitle scan_chart_title(const ScanChart& chart) {
    ChartTitle title;
    title.line = "Channel scan, " + mode_words(chart.subject);
    if (!chart.bars.empty()) {
        const unsigned first = chart.bars.front().channel, last = chart.bars.back().channel;
        title.line += first == last
                          ? ", channel " + std::to_string(first)
                          : ", channels " + std::to_string(first) + " to " + std::to_string(last);
    }
    if (!chart.input.empty())
        title.line += ", " + chart.input;
    std::vector<const ScanBar*> locked, on_air;
    for (const ScanBar& b : chart.bars)
        if (!b.station.empty())
            (b.locked ? locked : on_air).push_back(&b);
    title.subtitle = chart.subject.card + ", " + chart.subject.air + "; ";
    title.subtitle += locked.empty() ? "no station locked" : "locked: " + channel_list(locked);
    if (!on_air.empty())
        title.subtitle += "; on the air, no lock: " + channel_list(on_air);
    return title;
}

std::string scan_chart_svg(const ScanChart& chart) {
    const std::vector<double> ticks =
        nice_ticks(chart.value_max > 0 ? chart.value_max : 1, kValueTicks);
    const ChartTitle title = scan_chart_title(chart);
    // Wide enough for the bars, the title and the legend.
    const double room = std::max({title_width(title), legend_width(), 160.0});
    const double channels = static_cast<double>(std::max<std::size_t>(chart.bars.size(), 1));
    const double pitch = std::clamp(room / channels, kPitch, kWidestPitch);
    const Frame f{std::max(pitch * channels, 160.0), pitch, kTop + kPlotHeight, ticks.back()};
    SvgWriter svg(kLeft + std::max(f.width, room) + kRight, kTop + kPlotHeight + kBottom);
    draw_title(svg, title, kLeft);
    draw_value_axis(svg, f, ticks, chart.value_axis);
    draw_channels(svg, f, chart.bars);
    draw_channel_axis(svg, f);
    draw_legend(svg, f);
    return svg.finish();
}

} // namespace tvcard
