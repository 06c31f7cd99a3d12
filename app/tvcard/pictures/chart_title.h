// The two lines at the top of tvcard's charts: what was done and to what
// (the mode, the channel or channels, the station), then where (the card and
// the air) and what was found, so that a chart saved next to others still
// says which run it shows.
#pragma once

#include "app/tvcard/pictures/svg_writer.h"

#include <string>
#include <string_view>

namespace tvcard {

// What a chart is of, beyond its own data.
struct ChartSubject {
    std::string mode; // "ATSC", "TV"; empty when the driver did not say
    std::string card = "the built-in card";
    std::string air = "built-in air"; // "air FILE" for an air file
};

// "ATSC mode", "TV mode", or "mode unknown".
std::string mode_words(const ChartSubject& subject);

struct ChartTitle {
    std::string line;     // bold, at the top
    std::string subtitle; // below it, smaller
};

// How wide a line of text is drawn at `font_size`, roughly (sans-serif,
// characters rather than bytes): a chart grows to fit its title.
double text_width(std::string_view text, double font_size);
// How wide the wider of the two title lines is drawn.
double title_width(const ChartTitle& title);

// The title lines from `x`, and the document's <title> for viewers and tabs.
void draw_title(SvgWriter& svg, const ChartTitle& title, double x);

} // namespace tvcard
