#include "app/tvcard/pictures/chart_title.h"

#include <algorithm>

namespace tvcard {

namespace {

constexpr double kTitleSize = 16, kSubtitleSize = 12;
constexpr double kTitleBaseline = 22, kSubtitleBaseline = 40;

} // namespace

std::string mode_words(const ChartSubject& subject) {
    return subject.mode.empty() ? "mode unknown" : subject.mode + " mode";
}

double text_width(std::string_view text, double font_size) {
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    // An average sans-serif letter is a little over half the font size wide.
    return characters * font_size * 0.6;
}

double title_width(const ChartTitle& title) {
    return std::max(text_width(title.line, kTitleSize), text_width(title.subtitle, kSubtitleSize));
}

void draw_title(SvgWriter& svg, const ChartTitle& title, double x) {
    svg.element("title", {},
                title.subtitle.empty() ? title.line : title.line + "; " + title.subtitle);
    svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "white"}});
    svg.element("text",
                {{"class", "title"},
                 {"x", svg_number(x)},
                 {"y", svg_number(kTitleBaseline)},
                 {"font-size", svg_number(kTitleSize)},
                 {"font-weight", "bold"}},
                title.line);
    if (!title.subtitle.empty())
        svg.element("text",
                    {{"class", "subtitle"},
                     {"x", svg_number(x)},
                     {"y", svg_number(kSubtitleBaseline)},
                     {"font-size", svg_number(kSubtitleSize)},
                     {"fill", "#404040"}},
                    title.subtitle);
}

} // namespace tvcard
