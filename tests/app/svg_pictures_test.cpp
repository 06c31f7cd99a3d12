// tvcard's pictures and tables as built in-process: the SVG writer's
// escaping, the scan and watch charts read back as XML, the scan progress
// line, CSV quoting, and the command words that ask for them.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/output/progress_scan.h"
#include "app/tvcard/pictures/chart_axes.h"
#include "app/tvcard/pictures/svg_scan_chart.h"
#include "app/tvcard/pictures/svg_watch_chart.h"
#include "app/tvcard/pictures/svg_writer.h"
#include "platform/kernel/files/replace_file.h"
#include "tests/app/svg_xml_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using tvcard::UsageError;

TEST(SvgWriter, AnyTextComesBackUnchangedFromWellFormedXml) {
    const std::string nasty[] = {"plain",
                                 "a < b && c > d",
                                 "\"quoted\" and 'single'",
                                 "]]> <!-- not a comment -->",
                                 "tab\tand\nnewline",
                                 "K\xC3\x9C\xC3\x9F \xE2\x80\x94 utf-8"};
    for (const std::string& text : nasty) {
        tvcard::SvgWriter svg(10, 10);
        svg.titled("g", {{"data-x", text}}, text);
        svg.element("text", {}, text);
        XmlElement root = parse_xml(svg.finish());
        ASSERT_EQ(root.name, "svg");
        ASSERT_EQ(root.children.size(), 2u) << text;
        EXPECT_EQ(root.children[0].attribute("data-x"), text);
        EXPECT_EQ(root.children[0].children.at(0).text, text);
        EXPECT_EQ(root.children[1].text, text);
    }
    // XML 1.0 has no place for most control characters: they are dropped.
    EXPECT_EQ(tvcard::svg_escape(std::string("a\x01"
                                             "b\x1F"
                                             "c\x7F",
                                             6)),
              "abc\x7F");
}

// A picture that cannot be written whole leaves the one that was there.
TEST(SvgWriter, AFullDiskKeepsThePictureThatWasThereAndSaysWhy) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("svg_full_" + std::to_string(::getpid()) + ".svg");
    tvcard::write_svg_file(path.string(), "<svg>good</svg>");
    hostfiles::set_replace_step_hook(
        [](std::string_view step) { return step == "before write" ? ENOSPC : 0; });
    try {
        tvcard::write_svg_file(path.string(), "<svg>new</svg>");
        ADD_FAILURE() << "written";
    } catch (const tvcard::CommandError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot write the picture to " + path.string() + ": No space left on device");
    }
    hostfiles::set_replace_step_hook({});
    std::ifstream in(path);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "<svg>good</svg>");
    std::filesystem::remove(path);
}

TEST(SvgWriter, NumbersHaveAtMostTwoDecimals) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {12.5, "12.5"}, {3.14159, "3.14"}, {-0.001, "0"}, {100, "100"}, {-7.25, "-7.25"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(tvcard::svg_number(value), text) << value;
}

TEST(ChartAxes, TicksFallOnRoundValuesFromZeroToTheTopTick) {
    const struct {
        double max;
        int about;
        std::vector<double> ticks;
    } cases[] = {
        {100, 5, {0, 20, 40, 60, 80, 100}},
        {60, 5, {0, 20, 40, 60}},
        {70, 5, {0, 20, 40, 60, 80}},
        {40, 4, {0, 10, 20, 30, 40}},
        {10, 4, {0, 2.5, 5, 7.5, 10}},
        {1, 4, {0, 0.25, 0.5, 0.75, 1}},
        {7, 5, {0, 2, 4, 6, 8}},
        {250, 5, {0, 50, 100, 150, 200, 250}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvcard::nice_ticks(c.max, c.about), c.ticks) << c.max << " in " << c.about;
    EXPECT_EQ(tvcard::nice_step(0, 4), 1);
    EXPECT_EQ(tvcard::tick_label(2.5), "2.5");
    EXPECT_EQ(tvcard::tick_label(10000), "10000");
}

TEST(ChartAxes, ALogCountAxisHasZeroOneDecadeBelowOne) {
    const tvcard::LogCountAxis axis(50000);
    EXPECT_EQ(axis.ticks(), (std::vector<double>{0, 1, 10, 100, 1000, 10000, 100000}));
    EXPECT_EQ(axis.top(), 100000);
    const std::vector<double> ticks = axis.ticks();
    for (std::size_t i = 0; i < ticks.size(); ++i) // evenly spaced
        EXPECT_NEAR(axis.fraction(ticks[i]), i / 6.0, 1e-9) << ticks[i];
    EXPECT_GT(axis.fraction(3), axis.fraction(1));
    EXPECT_LT(axis.fraction(3), axis.fraction(10));
    EXPECT_EQ(axis.fraction(1e9), 1); // beyond the top tick: at the top
    const std::pair<double, std::vector<double>> small[] = {
        {0, {0, 1, 10}}, {1, {0, 1, 10}}, {10, {0, 1, 10}}, {11, {0, 1, 10, 100}}};
    for (const auto& [largest, ticks] : small)
        EXPECT_EQ(tvcard::LogCountAxis(largest).ticks(), ticks) << largest;
}

// The tick labels of an axis group, bottom to top, as a reader sees them.
std::vector<std::string> tick_labels(const XmlElement& axis) {
    std::vector<const XmlElement*> ticks = axis.find("text", "tick");
    std::sort(ticks.begin(), ticks.end(), [](const XmlElement* a, const XmlElement* b) {
        return a->number("y") > b->number("y");
    });
    std::vector<std::string> labels;
    for (const XmlElement* t : ticks)
        labels.push_back(t->text);
    return labels;
}

// A channel of the scan chart, as drawn: its group, and in it a bar or a mark.
struct DrawnChannel {
    const XmlElement* group;
    const XmlElement* bar;  // locked only
    const XmlElement* mark; // unlocked only
};

std::vector<DrawnChannel> channels_of(const XmlElement& root) {
    std::vector<DrawnChannel> drawn;
    for (const XmlElement* g : root.find("g", "channel")) {
        auto bars = g->find("rect", "bar");
        auto marks = g->find("path", "mark");
        EXPECT_EQ(bars.size() + marks.size(), 1u) << g->attribute("data-channel");
        drawn.push_back({g, bars.empty() ? nullptr : bars[0], marks.empty() ? nullptr : marks[0]});
    }
    return drawn;
}

TEST(ScanChart, EveryChannelIsDrawnLockedOnesAsBarsTheOthersMarked) {
    tvcard::ScanChart chart;
    chart.subject = {"ATSC", "the analog card", "air <test>"};
    chart.input = "outside connector";
    chart.value_axis = "score (0-100)";
    const struct {
        unsigned channel;
        bool locked;
        double value;
        const char* station;
        bool tuned;
    } channels[] = {{14, true, 100, "KCCC & co", true}, {15, false, 0, "", true},
                    {27, true, 62, "KDDD", true},       {44, false, 0, "KFAR", true},
                    {45, true, 8, "KEEE", true},        {46, false, 0, "", false}};
    for (const auto& c : channels)
        chart.bars.push_back(
            {c.channel, 471250000, c.locked, c.value, c.locked ? "score" : "", c.station, c.tuned});
    XmlElement root = parse_xml(tvcard::scan_chart_svg(chart));

    auto drawn = channels_of(root);
    ASSERT_EQ(drawn.size(), std::size(channels));
    double base = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto& c = channels[i];
        SCOPED_TRACE(c.channel);
        const XmlElement& g = *drawn[i].group;
        EXPECT_EQ(g.attribute("data-channel"), std::to_string(c.channel));
        EXPECT_EQ(g.has_class("locked"), c.locked);
        EXPECT_EQ(g.has_class("unlocked"), !c.locked);
        // Amber where a station is on the air without lock, grey where nothing is.
        EXPECT_EQ(g.has_class("on-air"), !c.locked && *c.station);
        const std::string tip = g.find("title").at(0)->text;
        EXPECT_THAT(tip, HasSubstr("channel " + std::to_string(c.channel) + ", 471.25 MHz: "));
        if (c.locked) {
            ASSERT_NE(drawn[i].bar, nullptr);
            const double bottom = drawn[i].bar->number("y") + drawn[i].bar->number("height");
            if (base == 0)
                base = bottom;
            EXPECT_DOUBLE_EQ(bottom, base); // on one base line
            EXPECT_EQ(drawn[i].bar->attribute("fill"), "#2b7bb9");
            EXPECT_THAT(tip, HasSubstr("locked, score, " + std::string(c.station)));
        } else {
            ASSERT_NE(drawn[i].mark, nullptr);
            EXPECT_EQ(drawn[i].mark->attribute("stroke"), *c.station ? "#d08a00" : "#8c8c8c");
            EXPECT_THAT(tip, HasSubstr(!c.tuned     ? "the driver refused the frequency"
                                       : *c.station ? "no lock, KFAR on the air"
                                                    : "no lock"));
        }
    }
    // Heights are as the qualities; a full score fills the value axis.
    EXPECT_NEAR(drawn[0].bar->number("height") / drawn[2].bar->number("height"), 100.0 / 62, 0.02);
    EXPECT_GT(drawn[2].bar->number("height"), drawn[4].bar->number("height"));
    // Left to right in channel order, the marks standing on the base line.
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        auto x = [](const DrawnChannel& d) {
            return d.bar ? d.bar->number("x") : std::stod(d.mark->attribute("d").substr(1));
        };
        EXPECT_GT(x(drawn[i]), x(drawn[i - 1]));
    }

    // The value axis: round ticks from 0 to the top, each labelled.
    EXPECT_EQ(tick_labels(*root.find("g", "value-axis").at(0)),
              (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));
    // The legend's keys are drawn as what they stand for.
    auto keys = root.find("g", "legend").at(0);
    std::vector<std::string> key_texts;
    for (const XmlElement* t : keys->find("text", "key"))
        key_texts.push_back(t->text);
    EXPECT_EQ(key_texts, (std::vector<std::string>{"locked", "no lock", "on the air, no lock"}));
    EXPECT_EQ(keys->find("rect", "locked").at(0)->attribute("fill"), "#2b7bb9");
    EXPECT_EQ(keys->find("path", "on-air").at(0)->attribute("stroke"), "#d08a00");

    const std::string title = root.find("text", "title").at(0)->text;
    const std::string subtitle = root.find("text", "subtitle").at(0)->text;
    EXPECT_EQ(title, "Channel scan, ATSC mode, channels 14 to 46, outside connector");
    EXPECT_EQ(subtitle, "the analog card, air <test>; locked: 14 KCCC & co, 27 KDDD, 45 KEEE; "
                        "on the air, no lock: 44 KFAR");
    EXPECT_EQ(root.find("title").at(0)->text, title + "; " + subtitle);
}

TEST(ScanChart, TheTitleSaysWhatTheScanCovered) {
    tvcard::ScanChart chart;
    chart.subject = {"TV", "the built-in card", "built-in air"};
    chart.bars = {{3, 61250000, false, 0, "", "", true}};
    EXPECT_EQ(tvcard::scan_chart_title(chart).line, "Channel scan, TV mode, channel 3");
    EXPECT_EQ(tvcard::scan_chart_title(chart).subtitle,
              "the built-in card, built-in air; no station locked");
    chart.subject.mode.clear();
    EXPECT_EQ(tvcard::scan_chart_title(chart).line, "Channel scan, mode unknown, channel 3");
    // A long title widens the picture rather than running off it.
    chart.subject.air = "air " + std::string(200, 'x');
    XmlElement root = parse_xml(tvcard::scan_chart_svg(chart));
    EXPECT_GT(root.number("width"),
              root.find("text", "subtitle").at(0)->number("x") + 200 * 12 * 0.5);
}

TEST(WatchChart, MarksEachLockAndLossAtItsTimeOnTheTimeAxis) {
    using hk::kMillisecond;
    tvcard::WatchChart chart;
    chart.from = 1000 * kMillisecond;
    chart.to = 5000 * kMillisecond;
    for (int i = 0; i <= 16; ++i) {
        hk::VirtualTime t = chart.from + i * 250 * kMillisecond;
        bool locked = t >= 1500 * kMillisecond && t < 4000 * kMillisecond;
        chart.samples.push_back({t, locked, locked ? 30.0 : 10.0, locked ? 0u : 40u});
    }
    chart.events = {{1420 * kMillisecond, true}, {3900 * kMillisecond, false}};
    XmlElement root = parse_xml(tvcard::watch_chart_svg(chart));

    const XmlElement& scale = *root.find("g", "time-scale").at(0);
    const double x0 = scale.number("data-x-from"), x1 = scale.number("data-x-to");
    ASSERT_GT(x1, x0);
    auto x_of = [&](hk::VirtualTime t) {
        return x0 + (x1 - x0) * static_cast<double>(t - chart.from) / (chart.to - chart.from);
    };
    auto markers = root.find("line", "event");
    ASSERT_EQ(markers.size(), 2u);
    const char* kinds[] = {"lock", "loss"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(kinds[i]);
        EXPECT_TRUE(markers[i]->has_class(kinds[i]));
        EXPECT_NEAR(markers[i]->number("x1"), x_of(chart.events[i].time), 0.01);
        EXPECT_EQ(markers[i]->number("x1"), markers[i]->number("x2")); // vertical
    }
    auto labels = root.find("text", "event-label");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->text, "lock 1.420 s");
    EXPECT_EQ(labels[1]->text, "loss 3.900 s");

    // Three panels, each a step line through every poll: a point at each
    // poll's time, held until the next.
    for (const char* panel : {"lock", "quality", "errors"}) {
        SCOPED_TRACE(panel);
        auto lines = root.find("polyline", panel);
        ASSERT_EQ(lines.size(), 1u);
        std::istringstream points(lines[0]->attribute("points"));
        std::vector<double> xs;
        std::string point;
        while (points >> point)
            xs.push_back(std::stod(point.substr(0, point.find(','))));
        ASSERT_EQ(xs.size(), 2 * chart.samples.size() - 1);
        for (std::size_t i = 0; i < chart.samples.size(); ++i)
            EXPECT_NEAR(xs[2 * i], x_of(chart.samples[i].time), 0.01);
    }
    std::vector<std::string> texts;
    for (const XmlElement* t : root.find("text", "axis-label"))
        texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"lock", "SNR (dB)", "errors read (log scale)",
                                               "virtual time (s)"}));
}

// The y of each poll's value in a panel's step line.
std::vector<double> poll_ys(const XmlElement& root, const char* panel) {
    std::istringstream points(root.find("polyline", panel).at(0)->attribute("points"));
    std::vector<double> ys;
    std::string point;
    for (std::size_t i = 0; points >> point; ++i)
        if (i % 2 == 0) // the first of each pair is the poll's own point
            ys.push_back(std::stod(point.substr(point.find(',') + 1)));
    return ys;
}

TEST(WatchChart, OneBurstOfErrorsLeavesTheSmallCountsVisible) {
    tvcard::WatchChart chart;
    chart.to = 8 * hk::kSecond;
    const std::uint64_t errors[] = {0, 3, 0, 50000, 1, 12, 0, 2, 0};
    for (std::size_t i = 0; i < std::size(errors); ++i)
        chart.samples.push_back(
            {static_cast<hk::VirtualTime>(i) * hk::kSecond, true, 20.0 + i, errors[i]});
    XmlElement root = parse_xml(tvcard::watch_chart_svg(chart));

    const XmlElement& panel = *root.find("g", "errors").at(0);
    EXPECT_EQ(tick_labels(panel),
              (std::vector<std::string>{"0", "1", "10", "100", "1000", "10000", "100000"}));
    const XmlElement& plot = *panel.find("rect", "plot").at(0);
    const double height = plot.number("height");
    const std::vector<double> ys = poll_ys(root, "errors");
    ASSERT_EQ(ys.size(), std::size(errors));
    const double zero = ys[0];
    // Ordered as the counts, and 1, 2 and 3 errors a tenth of the panel or
    // more above none: on a straight axis to 50000 they would be a pixel.
    for (std::size_t i = 0; i < ys.size(); ++i)
        for (std::size_t j = 0; j < ys.size(); ++j)
            if (errors[i] > errors[j]) {
                EXPECT_LT(ys[i], ys[j]) << errors[i] << " against " << errors[j];
            }
    for (std::size_t i : {1u, 4u, 7u})
        EXPECT_GT(zero - ys[i], height / 10) << errors[i];
    // A count stands where its tick does: 10 between the 10 and the 100.
    auto tick_y = [&](const char* label) {
        for (const XmlElement* t : panel.find("text", "tick"))
            if (t->text == label)
                return t->number("y") - 4; // the label's baseline is 4 below the tick
        ADD_FAILURE() << label;
        return 0.0;
    };
    EXPECT_NEAR(ys[4], tick_y("1"), 0.01);
    EXPECT_LT(ys[5], tick_y("10"));
    EXPECT_GT(ys[5], tick_y("100"));
    EXPECT_NEAR(ys[0], tick_y("0"), 0.01);
    EXPECT_EQ(root.find("text", "axis-label").at(2)->text, "errors read (log scale)");

    // The other panels: the lock as no/yes, the SNR on round steps.
    EXPECT_EQ(tick_labels(*root.find("g", "lock").at(0)), (std::vector<std::string>{"no", "yes"}));
    EXPECT_EQ(tick_labels(*root.find("g", "quality").at(0)),
              (std::vector<std::string>{"0", "10", "20", "30", "40"}));
}

TEST(WatchChart, TheTitleNamesTheModeChannelStationCardAndAir) {
    tvcard::WatchChart chart;
    chart.subject = {"ATSC", "the built-in card", "air my <air>.json"};
    chart.frequency = 549'250'000;
    chart.input = "outside connector";
    chart.station = "KDDD-DT";
    chart.every = 250 * hk::kMillisecond;
    chart.to = hk::kSecond;
    XmlElement root = parse_xml(tvcard::watch_chart_svg(chart));
    EXPECT_EQ(root.find("text", "title").at(0)->text,
              "Demodulator watch, ATSC mode, channel 27 (549.25 MHz), outside connector, KDDD-DT");
    EXPECT_EQ(root.find("text", "subtitle").at(0)->text,
              "the built-in card, air my <air>.json; a poll every 0.250 s");

    const struct {
        std::optional<std::uint32_t> frequency;
        const char* station;
        const char* mode;
        const char* line;
    } cases[] = {
        {549'250'000, "", "TV", "Demodulator watch, TV mode, channel 27 (549.25 MHz), no station"},
        {550'000'000, "", "ATSC", "Demodulator watch, ATSC mode, 550.00 MHz, no station"},
        {std::nullopt, "", "", "Demodulator watch, mode unknown, frequency unknown, no station"},
    };
    for (const auto& c : cases) {
        tvcard::WatchChart other;
        other.subject.mode = c.mode;
        other.frequency = c.frequency;
        other.station = c.station;
        EXPECT_EQ(tvcard::watch_chart_title(other).line, c.line);
        EXPECT_EQ(tvcard::watch_chart_title(other).subtitle, "the built-in card, built-in air");
    }
}

TEST(ScanProgress, TheStatusLineSaysWhereTheScanIsAndWhatItFound) {
    EXPECT_EQ(tvcard::progress_text({12, 68, 13, 211250000, 3}), "12/68 ch 13 211.25 MHz  found 3");
    EXPECT_EQ(tvcard::progress_text({1, 1, 2, 55250000, 0}), "1/1 ch 2 55.25 MHz  found 0");
}

TEST(ScanProgress, ALiveLineOnATerminalPlainLinesOnlyWhenAskedElsewhere) {
    using tvcard::ProgressStyle;
    const struct {
        bool terminal, asked;
        ProgressStyle style;
    } cases[] = {{true, false, ProgressStyle::Live},
                 {true, true, ProgressStyle::Live},
                 {false, true, ProgressStyle::Lines},
                 {false, false, ProgressStyle::None}};
    for (const auto& c : cases)
        EXPECT_EQ(tvcard::progress_style(c.terminal, c.asked), c.style)
            << c.terminal << " " << c.asked;
}

// What a terminal shows after the bytes: \r returns to the line's start, the
// rest overwrites.
std::string terminal_line(const std::string& bytes) {
    std::string line;
    std::size_t col = 0;
    for (char c : bytes) {
        if (c == '\r') {
            col = 0;
            continue;
        }
        if (col < line.size())
            line[col] = c;
        else
            line += c;
        ++col;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

TEST(ScanProgress, TheLiveLineIsRewrittenInPlaceAndClearedAtTheEnd) {
    std::ostringstream err;
    tvcard::ProgressDisplay display(err, tvcard::ProgressStyle::Live);
    display.channel_started({9, 68, 10, 193250000, 0});
    EXPECT_EQ(terminal_line(err.str()), "9/68 ch 10 193.25 MHz  found 0");
    display.channel_done({9, 68, 10, 193250000, 0});
    display.channel_started({10, 68, 11, 199250000, 0});
    display.channel_done({10, 68, 11, 199250000, 1});
    EXPECT_EQ(terminal_line(err.str()), "10/68 ch 11 199.25 MHz  found 1");
    EXPECT_EQ(err.str().find('\n'), std::string::npos);
    // A shorter text leaves nothing of the longer one behind.
    display.channel_started({2, 3, 4, 67250000, 1});
    EXPECT_EQ(terminal_line(err.str()), "2/3 ch 4 67.25 MHz  found 1");
    display.clear();
    EXPECT_EQ(terminal_line(err.str()), "");
    EXPECT_EQ(err.str().back(), '\r');

    std::ostringstream lines, none;
    tvcard::ProgressDisplay plain(lines, tvcard::ProgressStyle::Lines);
    tvcard::ProgressDisplay silent(none, tvcard::ProgressStyle::None);
    for (tvcard::ProgressDisplay* d : {&plain, &silent}) {
        d->channel_started({1, 2, 2, 55250000, 0});
        d->channel_done({1, 2, 2, 55250000, 0});
        d->channel_started({2, 2, 3, 61250000, 0});
        d->channel_done({2, 2, 3, 61250000, 1});
        d->clear();
    }
    EXPECT_EQ(lines.str(), "scan: 1/2 ch 2 55.25 MHz  found 0\n"
                           "scan: 2/2 ch 3 61.25 MHz  found 1\n");
    EXPECT_EQ(none.str(), "");
}

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" spaced ", " spaced "},
    };
    for (const auto& [field, written] : cases)
        EXPECT_EQ(tvcard::csv_field(field), written) << field;

    tvcard::CsvTable table({"channel", "station"});
    table.add_row({"14", "KCCC, \"the\" one"});
    EXPECT_EQ(table.text(), "channel,station\r\n14,\"KCCC, \"\"the\"\" one\"\r\n");
    EXPECT_THROW(table.add_row({"15"}), std::logic_error);
    EXPECT_EQ(tvcard::csv_seconds(5'792'000), "0.5792");
    EXPECT_EQ(tvcard::csv_seconds(2 * hk::kSecond), "2");
    EXPECT_EQ(tvcard::csv_seconds(1), "0.0000001");
}

TEST(PictureCommands, TheWordsForPicturesAndProgress) {
    auto scan = std::get<tvcard::ScanCommand>(
        tvcard::parse_command({"scan", "--svg", "scan.svg", "--progress", "--last", "20"}));
    EXPECT_EQ(scan.svg_file, "scan.svg");
    EXPECT_TRUE(scan.progress);
    EXPECT_EQ(scan.last, 20u);
    EXPECT_FALSE(std::get<tvcard::ScanCommand>(tvcard::parse_command({"scan"})).progress);
    auto watch =
        std::get<tvcard::WatchCommand>(tvcard::parse_command({"watch", "2", "--svg", "w.svg"}));
    EXPECT_EQ(watch.svg_file, "w.svg");
    const struct {
        std::vector<std::string> words;
        const char* dot;
        const char* svg;
    } graphs[] = {{{"graph", "--dot", "a.dot"}, "a.dot", ""},
                  {{"graph", "--svg", "a.svg"}, "", "a.svg"},
                  {{"graph", "--svg", "a.svg", "--dot", "a.dot"}, "a.dot", "a.svg"}};
    for (const auto& g : graphs) {
        auto graph = std::get<tvcard::GraphCommand>(tvcard::parse_command(g.words));
        EXPECT_EQ(graph.dot_file, g.dot);
        EXPECT_EQ(graph.svg_file, g.svg);
    }

    const struct {
        std::vector<std::string> words;
        const char* message;
        const char* hint;
    } mistakes[] = {
        {{"scan", "--svg"}, "--svg needs a file name", "scan [--mode atsc|tv]"},
        {{"scan", "--svg", "a", "--svg", "b"}, "--svg is given twice", "[--svg FILE]"},
        {{"watch", "2", "--svg"}, "--svg needs a file name", "watch SECONDS"},
        {{"graph"}, "graph needs --dot FILE or --svg FILE", "graph [--dot FILE] [--svg FILE]"},
        {{"graph", "--png", "a"}, "unknown argument '--png' for graph", ""},
        {{"graph", "--dot"}, "--dot needs a value", ""},
        {{"graph", "--svg", "a", "--svg", "b"}, "--svg is given twice", ""},
    };
    for (const auto& m : mistakes) {
        try {
            tvcard::parse_command(m.words);
            ADD_FAILURE() << "accepted: " << tvcard::command_text(m.words);
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(m.message)) << tvcard::command_text(m.words);
            EXPECT_THAT(error.hint(), HasSubstr(m.hint)) << tvcard::command_text(m.words);
        }
    }
}

} // namespace
