#include "app/tvcard/pictures/svg_watch_chart.h"

#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/pictures/chart_axes.h"
#include "app/tvcard/pictures/svg_writer.h"

#include "card/air/channel_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace tvcard {

namespace {

constexpr double kWatchLeft = 80, kWatchRight = 30, kWatchTop = 70, kPanelHeight = 110, kGap = 30;
constexpr double kMinPlotWidth = 720, kWatchBottom = 60;
constexpr int kTimeTicks = 8, kWatchValueTicks = 4;

struct TimeAxis {
    hk::VirtualTime from;
    hk::VirtualTime to;
    double width;
    double x(hk::VirtualTime t) const {
        const double span = to > from ? static_cast<double>(to - from) : 1.0;
        return kWatchLeft + std::clamp((t - from) / span, 0.0, 1.0) * width;
    }
};

// Values stay clear of the panel's frame, so a lock held throughout shows.
constexpr double kInset = 6;
double panel_y(double top, double fraction) {
    return top + kPanelHeight - kInset -
           std::clamp(fraction, 0.0, 1.0) * (kPanelHeight - 2 * kInset);
}

double seconds(hk::VirtualTime t) {
    return static_cast<double>(t) / hk::kSecond;
}

struct Tick {
    double value;
    std::string label;
};

struct Panel {
    const char* name;  // class and label: "lock", "quality", "errors"
    std::string label; // the value axis, its scale said when it is not linear
    std::vector<Tick> ticks;
    std::function<double(const WatchSample&)> value;
    std::function<double(double)> fraction; // where a value stands, 0 .. 1
};

// The samples as steps: each value holds from its poll until the next, the
// way the chip's state between two polls is only known at the polls.
std::string step_points(const TimeAxis& axis, const std::vector<WatchSample>& samples, double top,
                        const Panel& panel) {
    std::string points;
    auto y = [&](const WatchSample& s) { return panel_y(top, panel.fraction(panel.value(s))); };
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
                         {"x", svg_number(kWatchLeft)},
                         {"y", svg_number(top)},
                         {"width", svg_number(axis.width)},
                         {"height", svg_number(kPanelHeight)},
                         {"fill", "#fafafa"},
                         {"stroke", "#808080"}});
    for (const Tick& tick : p.ticks) {
        draw_value_tick(svg, kWatchLeft, axis.width, panel_y(top, p.fraction(tick.value)),
                        tick.value, tick.label, 10);
    }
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
                             {"points", step_points(axis, chart.samples, top, p)},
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
                 {"x", svg_number(kWatchLeft + axis.width / 2)},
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
                    {"y1", svg_number(kWatchTop - 6)},
                    {"y2", svg_number(bottom)},
                    {"stroke", e.locked ? "#2e9d3a" : "#d0342c"},
                    {"stroke-dasharray", "4 3"}},
                   label);
        svg.element("text",
                    {{"class", std::string("event-label ") + what},
                     {"x", svg_number(x + 3)},
                     {"y", svg_number(kWatchTop - 8)},
                     {"font-size", "10"},
                     {"fill", e.locked ? "#2e9d3a" : "#d0342c"}},
                    label);
    }
    svg.close();
}

std::vector<Tick> value_ticks(const std::vector<double>& values) {
    std::vector<Tick> ticks;
    for (double v : values)
        ticks.push_back({v, tick_label(v)});
    return ticks;
}

std::string tuned_words(const WatchChart& chart) {
    if (!chart.frequency)
        return "frequency unknown";
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "%.2f MHz", *chart.frequency / 1e6);
    const std::optional<unsigned> channel = card::channel_at(*chart.frequency);
    if (channel && card::channel_frequency(*channel) == *chart.frequency)
        return "channel " + std::to_string(*channel) + " (" + mhz + ")";
    return mhz;
}

} // namespace

ChartTitle watch_chart_title(const WatchChart& chart) {
    ChartTitle title;
    title.line = "Demodulator watch, " + mode_words(chart.subject) + ", " + tuned_words(chart);
    if (!chart.input.empty())
        title.line += ", " + chart.input;
    title.line += ", " + (chart.station.empty() ? std::string("no station") : chart.station);
    title.subtitle = chart.subject.card + ", " + chart.subject.air;
    if (chart.every > 0)
        title.subtitle += "; a poll every " + seconds_text(chart.every);
    return title;
}

std::string watch_chart_svg(const WatchChart& chart) {
    double snr_max = 40, errors_max = 1;
    for (const WatchSample& s : chart.samples) {
        snr_max = std::max(snr_max, std::ceil((s.snr_db + 1) / 10) * 10);
        errors_max = std::max(errors_max, static_cast<double>(s.errors));
    }
    const std::vector<double> snr_ticks = nice_ticks(snr_max, kWatchValueTicks);
    const double snr_top = snr_ticks.back();
    const LogCountAxis errors(errors_max);
    const Panel panels[] = {
        {"lock",
         "lock",
         {{0, "no"}, {1, "yes"}},
         [](const WatchSample& s) { return s.locked ? 1.0 : 0.0; },
         [](double v) { return v; }},
        {"quality", "SNR (dB)", value_ticks(snr_ticks),
         [](const WatchSample& s) { return s.snr_db; },
         [snr_top](double v) { return v / snr_top; }},
        {"errors", "errors read (log scale)", value_ticks(errors.ticks()),
         [](const WatchSample& s) { return static_cast<double>(s.errors); },
         [errors](double v) { return errors.fraction(v); }},
    };
    const ChartTitle title = watch_chart_title(chart);
    const TimeAxis axis{chart.from, chart.to, std::max(kMinPlotWidth, title_width(title))};
    const double bottom = kWatchTop + 3 * kPanelHeight + 2 * kGap;
    SvgWriter svg(kWatchLeft + axis.width + kWatchRight, bottom + kWatchBottom);
    draw_title(svg, title, kWatchLeft);
    svg.open("g", {{"class", "time-scale"},
                   {"data-from-100ns", std::to_string(chart.from)},
                   {"data-to-100ns", std::to_string(chart.to)},
                   {"data-x-from", svg_number(kWatchLeft)},
                   {"data-x-to", svg_number(kWatchLeft + axis.width)}});
    for (std::size_t i = 0; i < std::size(panels); ++i)
        draw_panel(svg, axis, chart, panels[i], kWatchTop + i * (kPanelHeight + kGap));
    draw_time_axis(svg, axis, bottom);
    draw_events(svg, axis, chart.events, bottom);
    svg.close();
    return svg.finish();
}

} // namespace tvcard
