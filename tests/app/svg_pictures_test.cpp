// tvcard's pictures and tables as built in-process: the SVG writer's
// escaping, the scan and watch charts read back as XML, the scan progress
// line, CSV quoting, and the command words that ask for them.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/output/progress_scan.h"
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

std::vector<const XmlElement*> bars_of(const XmlElement& root) {
    return root.find("rect", "bar");
}

TEST(ScanChart, OneBarAChannelAsHighAsItsQualityColouredByLock) {
    tvcard::ScanChart chart{"Channel scan, ATSC mode, air <test>", "score (0-100)", 100, {}};
    const struct {
        unsigned channel;
        bool locked;
        double value;
    } channels[] = {{14, true, 100}, {15, false, 0}, {27, true, 62}, {45, true, 8}, {46, false, 0}};
    for (const auto& c : channels)
        chart.bars.push_back({c.channel, 471250000, c.locked, c.value, "KCCC & co"});
    XmlElement root = parse_xml(tvcard::scan_chart_svg(chart));

    auto bars = bars_of(root);
    ASSERT_EQ(bars.size(), std::size(channels));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(channels[i].channel);
        const XmlElement& bar = *bars[i];
        EXPECT_EQ(bar.attribute("data-channel"), std::to_string(channels[i].channel));
        EXPECT_EQ(bar.has_class("locked"), channels[i].locked);
        EXPECT_EQ(bar.has_class("unlocked"), !channels[i].locked);
        EXPECT_EQ(bar.attribute("fill") == "#b0b0b0", !channels[i].locked);
        // Bars stand on one base line, left to right in channel order.
        if (i > 0) {
            EXPECT_DOUBLE_EQ(bar.number("y") + bar.number("height"),
                             bars[0]->number("y") + bars[0]->number("height"));
            EXPECT_GT(bar.number("x"), bars[i - 1]->number("x"));
        }
        EXPECT_THAT(bar.all_text(), HasSubstr("channel " + std::to_string(channels[i].channel)));
        EXPECT_THAT(bar.all_text(), HasSubstr("KCCC & co"));
    }
    // Heights are ordered like the qualities; a full score fills the value axis.
    for (std::size_t i = 0; i < bars.size(); ++i)
        for (std::size_t j = 0; j < bars.size(); ++j)
            if (channels[i].value > channels[j].value) {
                EXPECT_GT(bars[i]->number("height"), bars[j]->number("height"))
                    << channels[i].channel << " against " << channels[j].channel;
            }
    EXPECT_NEAR(bars[0]->number("height") / bars[2]->number("height"), 100.0 / 62, 0.02);

    std::vector<std::string> texts;
    for (const XmlElement* t : root.find("text"))
        texts.push_back(t->text);
    for (const char* must : {"Channel scan, ATSC mode, air <test>", "score (0-100)", "channel", "0",
                             "100", "14", "46", "locked", "no lock"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), must), texts.end()) << must;
    EXPECT_EQ(root.find("title").at(0)->text, "Channel scan, ATSC mode, air <test>");
}

TEST(WatchChart, MarksEachLockAndLossAtItsTimeOnTheTimeAxis) {
    using hk::kMillisecond;
    tvcard::WatchChart chart;
    chart.title = "watch";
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
    EXPECT_EQ(texts,
              (std::vector<std::string>{"lock", "SNR (dB)", "errors read", "virtual time (s)"}));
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
