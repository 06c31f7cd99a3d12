// The value axes of tvcard's charts: ticks on round values between the
// axis' ends, so a reader can tell a value from where it stands, and the
// logarithmic scale of a count that may jump by orders of magnitude.
#pragma once

#include <string>
#include <vector>

namespace tvcard {

class SvgWriter;

// The smallest of 1, 2, 2.5 and 5 times a power of ten that cuts `span`
// into at most `about` steps; 1 for a span of nothing.
double nice_step(double span, int about);

// 0, step, 2 step ... up to the first tick at or above `max`: the axis runs
// to its last tick, so its top is labelled too.
std::vector<double> nice_ticks(double max, int about);

// A count on a logarithmic axis whose ticks are 0, 1, 10, 100 ... evenly
// spaced: 0 stands one decade below 1, so a poll without errors stays on the
// base line while 3 errors beside 50000 still stand clear of it.
struct LogCountAxis {
    explicit LogCountAxis(double largest);
    // Where a count stands, 0 at the base to 1 at the top tick.
    double fraction(double count) const;
    std::vector<double> ticks() const; // 0, 1, 10 ... the top tick
    double top() const;

  private:
    int decades_; // the top tick is 10^decades_
};

// A tick's label: "0", "2.5", "100", "10000".
std::string tick_label(double value);

// One tick of a value axis at height `y`: its grid line across the plot from
// `left` for `width`, its mark left of the axis, and its label.
void draw_value_tick(SvgWriter& svg, double left, double width, double y, double value,
                     const std::string& label, int font_size);

} // namespace tvcard
