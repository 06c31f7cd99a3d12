#include "app/tvcard/pictures/chart_axes.h"

#include "app/tvcard/pictures/svg_writer.h"

#include <algorithm>
#include <cmath>

namespace tvcard {

double nice_step(double span, int about) {
    if (!(span > 0) || about < 1)
        return 1;
    const double rough = span / about;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (factor * decade >= rough * (1 - 1e-9))
            return factor * decade;
    return 10 * decade;
}

std::vector<double> nice_ticks(double max, int about) {
    const double step = nice_step(max, about);
    std::vector<double> ticks{0};
    // Counted in steps, not summed, so that no rounding error adds a tick.
    for (int i = 1; ticks.back() < max * (1 - 1e-9); ++i)
        ticks.push_back(i * step);
    return ticks;
}

LogCountAxis::LogCountAxis(double largest) : decades_(1) {
    while (std::pow(10.0, decades_) < largest)
        ++decades_;
}

double LogCountAxis::fraction(double count) const {
    if (!(count > 0))
        return 0;
    // 0 is drawn at "10^-1"; fractions of a count do not occur.
    const double decades = std::log10(std::max(count, 1.0)) + 1;
    return std::clamp(decades / (decades_ + 1), 0.0, 1.0);
}

std::vector<double> LogCountAxis::ticks() const {
    std::vector<double> ticks{0};
    for (int d = 0; d <= decades_; ++d)
        ticks.push_back(std::pow(10.0, d));
    return ticks;
}

double LogCountAxis::top() const {
    return std::pow(10.0, decades_);
}

std::string tick_label(double value) {
    return svg_number(value);
}

void draw_value_tick(SvgWriter& svg, double left, double width, double y, double value,
                     const std::string& label, int font_size) {
    svg.element("line", {{"class", "grid"},
                         {"x1", svg_number(left)},
                         {"x2", svg_number(left + width)},
                         {"y1", svg_number(y)},
                         {"y2", svg_number(y)},
                         {"stroke", "#e4e4e4"}});
    svg.element("line", {{"x1", svg_number(left - 4)},
                         {"x2", svg_number(left)},
                         {"y1", svg_number(y)},
                         {"y2", svg_number(y)},
                         {"stroke", "black"}});
    svg.element("text",
                {{"class", "tick"},
                 {"data-value", svg_number(value)},
                 {"x", svg_number(left - 6)},
                 {"y", svg_number(y + 4)},
                 {"text-anchor", "end"},
                 {"font-size", std::to_string(font_size)}},
                label);
}

} // namespace tvcard
