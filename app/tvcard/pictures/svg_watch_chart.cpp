#include "app/tvcard/pictures/svg_watch_chart.h"

#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/pictures/svg_writer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tvcard {

namespace {

constexpr double kLeft = 80, kRight = 30, kTop = 50, kPanelHeight = 110, kGap = 30;
constexpr double kPlotWidth = 720, kBottom = 60;
constexpr int kTimeTicks = 8;

struct TimeAxis {
    hk::VirtualTime from;
    hk::VirtualTime to;
    double x(hk::VirtualTime t) const {
        const double span = to > from ? static_cast<double>(to - from) : 1.0;
        return kLeft + std::clamp((t - from) / span, 0.0, 1.0) * kPlotWidth;
    }
};

// Values stay clear of the panel's frame, so a lock held throughout shows.
constexpr double kInset = 6;
double value_y(double top, double value, double max) {
    return top + kPanelHeight - kInset -
           std::clamp(value / max, 0.0, 1.0) * (kPanelHeight - 2 * kInset);
}

double seconds(hk::VirtualTime t) {
    return static_cast<double>(t) / hk::kSecond;
}

struct Panel {
    const char* name;  // class and label: "lock", "quality", "errors"
    const char* label; // the value axis
    double max;
    std::function<double(const WatchSample&)> value;
};

// The samples as steps: each value holds from its poll until the next, the
// way the chip's state between two polls is only known at the polls.
std::string step_points(const TimeAxis& axis, const std::vector<WatchSample>& samples, double top,
                        double max, const Panel& panel) {
    std::string points;
    auto y = [&](const WatchSample& s) { return value_y(top, panel.value(s), max); };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double x = axis.x(samples[i].time);
        if (i > 0)
            points += svg_number(x) + "," + svg_number(y(samples[i - 1])) + " ";
        points += svg_number(x) + "," + svg_number(y(samples[i])) + " ";
    }
    if (!points.empty())
        points.pop_back();
    return points;
}

void draw_panel(SvgWriter& svg, const TimeAxis& axis, const WatchChart& chart, const Panel& p,
                double top) {
    svg.open("g", {{"class", std::string("panel ") + p.name}});
    svg.element("rect", {{"class", "plot"},
                         {"x", svg_number(kLeft)},
                         {"y", svg_number(top)},
                         {"width", svg_number(kPlotWidth)},
                         {"height", svg_number(kPanelHeight)},
                         {"fill", "#fafafa"},
                         {"stroke", "#808080"}});
    for (double value : {0.0, p.max})
        svg.element("text",
                    {{"class", "tick"},
                     {"x", svg_number(kLeft - 6)},
                     {"y", svg_number(value_y(top, value, p.max) + 4)},
                     {"text-anchor", "end"},
                     {"font-size", "10"}},
                    svg_number(value));
    const double middle = top + kPanelHeight / 2;
    svg.element("text",
                {{"class", "axis-label"},
                 {"x", "24"},
                 {"y", svg_number(middle)},
                 {"text-anchor", "middle"},
                 {"font-size", "12"},
                 {"transform", "rotate(-90 24 " + svg_number(middle) + ")"}},
                p.label);
    svg.element("polyline", {{"class", std::string("series ") + p.name},
                             {"points", step_points(axis, chart.samples, top, p.max, p)},
                             {"fill", "none"},
                             {"stroke", "#2b7bb9"},
                             {"stroke-width", "1.5"}});
    svg.close();
}

// A tick spacing of 1, 2, 2.5 or 5 times a power of ten, so that about
// kTimeTicks ticks fall on round times.
hk::VirtualTime tick_step(hk::VirtualTime span) {
    const hk::VirtualTime rough = std::max<hk::VirtualTime>(span / kTimeTicks, 1);
    for (hk::VirtualTime decade = 1;; decade *= 10)
        for (hk::VirtualTime factor : {10, 20, 25, 50})
            if (decade * factor / 10 >= rough)
                return decade * factor / 10;
}

void draw_time_axis(SvgWriter& svg, const TimeAxis& axis, double bottom) {
    svg.open("g", {{"class", "axis time-axis"}});
    const hk::VirtualTime step = tick_step(axis.to - axis.from);
    for (hk::VirtualTime t = (axis.from + step - 1) / step * step; t <= axis.to; t += step) {
        svg.element("line", {{"x1", svg_number(axis.x(t))},
                             {"x2", svg_number(axis.x(t))},
                             {"y1", svg_number(bottom)},
                             {"y2", svg_number(bottom + 4)},
                             {"stroke", "black"}});
        svg.element("text",
                    {{"class", "tick"},
                     {"x", svg_number(axis.x(t))},
                     {"y", svg_number(bottom + 16)},
                     {"text-anchor", "middle"},
                     {"font-size", "10"}},
                    svg_number(seconds(t)));
    }
    svg.element("text",
                {{"class", "axis-label"},
                 {"x", svg_number(kLeft + kPlotWidth / 2)},
                 {"y", svg_number(bottom + 36)},
                 {"text-anchor", "middle"},
                 {"font-size", "12"}},
                "virtual time (s)");
    svg.close();
}

void draw_events(SvgWriter& svg, const TimeAxis& axis, const std::vector<WatchEvent>& events,
                 double bottom) {
    svg.open("g", {{"class", "events"}});
    for (const WatchEvent& e : events) {
        const double x = axis.x(e.time);
        const char* what = e.locked ? "lock" : "loss";
        const std::string label = std::string(what) + " " + seconds_text(e.time);
        svg.titled("line",
                   {{"class", std::string("event ") + what},
                    {"data-time", seconds_text(e.time)},
                    {"data-time-100ns", std::to_string(e.time)},
                    {"x1", svg_number(x)},
                    {"x2", svg_number(x)},
                    {"y1", svg_number(kTop - 6)},
                    {"y2", svg_number(bottom)},
                    {"stroke", e.locked ? "#2e9d3a" : "#d0342c"},
                    {"stroke-dasharray", "4 3"}},
                   label);
        svg.element("text",
                    {{"class", std::string("event-label ") + what},
                     {"x", svg_number(x + 3)},
                     {"y", svg_number(kTop - 8)},
                     {"font-size", "10"},
                     {"fill", e.locked ? "#2e9d3a" : "#d0342c"}},
                    label);
    }
    svg.close();
}

} // namespace

std::string watch_chart_svg(const WatchChart& chart) {
    const TimeAxis axis{chart.from, chart.to};
    double snr_max = 40, errors_max = 1;
    for (const WatchSample& s : chart.samples) {
        snr_max = std::max(snr_max, std::ceil((s.snr_db + 1) / 10) * 10);
        errors_max = std::max(errors_max, static_cast<double>(s.errors));
    }
    const Panel panels[] = {
        {"lock", "lock", 1, [](const WatchSample& s) { return s.locked ? 1.0 : 0.0; }},
        {"quality", "SNR (dB)", snr_max, [](const WatchSample& s) { return s.snr_db; }},
        {"errors", "errors read", errors_max,
         [](const WatchSample& s) { return static_cast<double>(s.errors); }},
    };
    const double bottom = kTop + 3 * kPanelHeight + 2 * kGap;
    SvgWriter svg(kLeft + kPlotWidth + kRight, bottom + kBottom);
    svg.element("title", {}, chart.title);
    svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    svg.element("text",
                {{"class", "title"},
                 {"x", svg_number(kLeft)},
                 {"y", "22"},
                 {"font-size", "16"},
                 {"font-weight", "bold"}},
                chart.title);
    svg.open("g", {{"class", "time-scale"},
                   {"data-from-100ns", std::to_string(chart.from)},
                   {"data-to-100ns", std::to_string(chart.to)},
                   {"data-x-from", svg_number(kLeft)},
                   {"data-x-to", svg_number(kLeft + kPlotWidth)}});
    for (std::size_t i = 0; i < std::size(panels); ++i)
        draw_panel(svg, axis, chart, panels[i], kTop + i * (kPanelHeight + kGap));
    draw_time_axis(svg, axis, bottom);
    draw_events(svg, axis, chart.events, bottom);
    svg.close();
    return svg.finish();
}

} // namespace tvcard
