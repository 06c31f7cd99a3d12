// tvcard's pictures and tables as a user gets them: scan, watch and graph
// --svg files read back as XML against the same run's JSON, Graphviz missing,
// and --csv tables against the JSON of the same command.
#include "tests/app/svg_xml_reader.h"
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

json parse_out(const TvcardRun& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    try {
        return json::parse(run.out);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << run.out;
        return json::object();
    }
}

XmlElement read_svg(const std::filesystem::path& path) {
    std::string text = read_file(path);
    EXPECT_FALSE(text.empty()) << path;
    try {
        return parse_xml(text);
    } catch (const XmlError& e) {
        ADD_FAILURE() << path << " is not well-formed: " << e.what();
        return {};
    }
}

bool dot_installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / "dot";
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A station whose name needs escaping, and one that leaves the air while
// it is watched.
std::string air_file() {
    return write_file("air.json",
                      R"({ "stations": [
                           { "name": "K<&>\"Q\"", "channel": 14, "kind": "8vsb", "level_dbmv": 0 },
                           { "name": "KWEAK", "channel": 16, "kind": "8vsb", "level_dbmv": -33 },
                           { "name": "KGONE", "channel": 30, "kind": "8vsb",
                             "disappears_at": 2.5 } ] })")
        .string();
}

TEST(TvcardScanPicture, EveryChannelAsTheScanFoundIt) {
    std::string air = air_file();
    std::filesystem::path svg = test_directory() / "scan.svg";
    json doc = parse_out(run_tvcard(
        {"--json", "--air", air, "scan", "--first", "13", "--last", "18", "--svg", svg.string()}));
    ASSERT_EQ(doc["svg"], svg.string());
    XmlElement root = read_svg(svg);
    auto drawn = root.find("g", "channel");
    const json& channels = doc["channels"];
    ASSERT_EQ(drawn.size(), channels.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(channels[i].dump());
        const XmlElement& g = *drawn[i];
        const bool locked = channels[i]["locked"].get<bool>();
        EXPECT_EQ(g.attribute("data-channel"), std::to_string(channels[i]["channel"].get<int>()));
        EXPECT_EQ(g.has_class("locked"), locked);
        // A bar where the channel locked, a mark where it did not; the mark
        // tells a station on the air from nothing there, as the table does.
        EXPECT_EQ(g.find("rect", "bar").size(), locked ? 1u : 0u);
        EXPECT_EQ(g.find("path", "mark").size(), locked ? 0u : 1u);
        EXPECT_EQ(g.has_class("on-air"), !locked && !channels[i]["station"].is_null());
    }
    // Channel 14 strong, 16 weak but locked, the rest nothing.
    ASSERT_TRUE(channels[1]["locked"].get<bool>());
    ASSERT_TRUE(channels[3]["locked"].get<bool>());
    EXPECT_GT(channels[1]["score"].get<int>(), channels[3]["score"].get<int>());
    EXPECT_GT(drawn[1]->find("rect", "bar").at(0)->number("height"),
              drawn[3]->find("rect", "bar").at(0)->number("height"));
    EXPECT_THAT(drawn[1]->all_text(), HasSubstr("K<&>\"Q\""));
    EXPECT_EQ(root.find("text", "title").at(0)->text,
              "Channel scan, ATSC mode, channels 13 to 18, outside connector");
    EXPECT_EQ(root.find("text", "subtitle").at(0)->text,
              "the built-in card, air " + air + "; locked: 14 K<&>\"Q\", 16 KWEAK");

    TvcardRun words = run_tvcard({"scan", "--mode", "tv", "--last", "6", "--svg", svg.string()});
    ASSERT_EQ(words.exit_code, 0) << words.err;
    EXPECT_THAT(words.out, HasSubstr("Wrote the chart of the scan to " + svg.string() + ".\n"));
    XmlElement tv = read_svg(svg);
    EXPECT_EQ(tv.find("text", "title").at(0)->text,
              "Channel scan, TV mode, channels 2 to 6, outside connector");
    EXPECT_EQ(tv.find("text", "subtitle").at(0)->text,
              "the built-in card, built-in air; locked: 3 WAAA, 5 WBBB");
    std::vector<std::string> axis;
    for (const XmlElement* t : tv.find("text", "axis-label"))
        axis.push_back(t->text);
    EXPECT_EQ(axis, (std::vector<std::string>{"SNR (dB)", "channel"}));
    EXPECT_EQ(tv.find("rect", "bar").size(), 2u);  // WAAA on 3, WBBB on 5
    EXPECT_EQ(tv.find("path", "mark").size(), 3u); // 2, 4 and 6
    std::vector<std::string> ticks;
    for (const XmlElement* t : tv.find("g", "value-axis").at(0)->find("text", "tick"))
        ticks.push_back(t->text);
    EXPECT_EQ(ticks, (std::vector<std::string>{"0", "20", "40", "60"}));

    TvcardRun unwritable = run_tvcard({"scan", "--last", "2", "--svg", "/nonexistent/s.svg"});
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_THAT(unwritable.err, HasSubstr("cannot write the picture to /nonexistent/s.svg"));
}

// A station on the air that does not lock (a digital one, scanned in TV mode),
// on the other card profile.
TEST(TvcardScanPicture, ACardsOwnNameAndTheStationsThatDidNotLock) {
    std::filesystem::path svg = test_directory() / "scan-analog.svg";
    json doc = parse_out(run_tvcard({"--json", "--card", "analog", "scan", "--mode", "tv",
                                     "--first", "13", "--last", "15", "--svg", svg.string()}));
    XmlElement root = read_svg(svg);
    EXPECT_THAT(root.find("text", "subtitle").at(0)->text,
                ::testing::StartsWith("the analog card, built-in air; "));
    std::string on_air;
    for (const json& c : doc["channels"])
        if (!c["locked"].get<bool>() && !c["station"].is_null())
            on_air += (on_air.empty() ? "" : ", ") + std::to_string(c["channel"].get<int>()) + " " +
                      c["station"].get<std::string>();
    ASSERT_FALSE(on_air.empty()) << doc.dump();
    EXPECT_THAT(root.find("text", "subtitle").at(0)->text,
                HasSubstr("; on the air, no lock: " + on_air));
    EXPECT_FALSE(root.find("g", "on-air").empty());
}

TEST(TvcardWatchPicture, LockAndLossAreMarkedWhenTheDriverSawThem) {
    std::filesystem::path svg = test_directory() / "watch.svg";
    TvcardRun run = run_tvcard({"--json", "--air", air_file(), "run", "-"},
                               "tune --channel 30 --mode atsc --wait 10ms\nwatch 4 --svg " +
                                   svg.string() + "\n");
    json doc = parse_out(run);
    const json& watch = doc["results"][1]["output"];
    const json& events = watch["events"];
    ASSERT_EQ(events.size(), 2u) << watch.dump();
    EXPECT_EQ(events[0]["event"], "lock");
    EXPECT_EQ(events[1]["event"], "loss");

    XmlElement root = read_svg(svg);
    const XmlElement& scale = *root.find("g", "time-scale").at(0);
    const auto from = watch["from_100ns"].get<std::int64_t>();
    const auto to = watch["time_100ns"].get<std::int64_t>();
    EXPECT_EQ(scale.attribute("data-from-100ns"), std::to_string(from));
    EXPECT_EQ(scale.attribute("data-to-100ns"), std::to_string(to));
    const double x0 = scale.number("data-x-from"), x1 = scale.number("data-x-to");
    auto markers = root.find("line", "event");
    ASSERT_EQ(markers.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].dump());
        const auto t = events[i]["time_100ns"].get<std::int64_t>();
        EXPECT_TRUE(markers[i]->has_class(events[i]["event"].get<std::string>()));
        EXPECT_EQ(markers[i]->attribute("data-time-100ns"), std::to_string(t));
        EXPECT_NEAR(markers[i]->number("x1"),
                    x0 + (x1 - x0) * static_cast<double>(t - from) / static_cast<double>(to - from),
                    0.01);
    }
    auto labels = root.find("text", "event-label");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->text.rfind("lock ", 0), 0u);
    EXPECT_EQ(labels[1]->text.rfind("loss ", 0), 0u);
    // Every poll is a point of each panel's line, and the one before the first.
    for (const char* panel : {"lock", "quality", "errors"})
        EXPECT_EQ(root.find("polyline", panel).size(), 1u) << panel;
    std::string points = root.find("polyline", "lock").at(0)->attribute("points");
    EXPECT_EQ(static_cast<std::size_t>(std::count(points.begin(), points.end(), ',')),
              2 * (watch["polls"].size() + 1) - 1);
    // What was watched, where, on what air.
    EXPECT_EQ(root.find("text", "title").at(0)->text,
              "Demodulator watch, ATSC mode, channel 30 (567.25 MHz), outside connector, KGONE");
    EXPECT_EQ(root.find("text", "subtitle").at(0)->text,
              "the built-in card, air " + air_file() + "; a poll every 0.250 s");
    EXPECT_EQ(root.find("text", "axis-label").at(2)->text, "errors read (log scale)");
}

// The chart's title asks the driver what it keeps (mode, frequency, input):
// nothing goes on the bus for it, so the watch's trace is the same with the
// chart and without.
TEST(TvcardWatchPicture, TheChartAddsNothingToTheBusTrace) {
    std::filesystem::path svg = test_directory() / "watch-trace.svg";
    std::string traces[2];
    for (int with_chart = 0; with_chart < 2; ++with_chart) {
        std::filesystem::path trace =
            test_directory() / ("watch-" + std::to_string(with_chart) + ".txt");
        TvcardRun run =
            run_tvcard({"--trace", trace.string(), "run", "-"},
                       "tune --channel 45 --mode atsc\nwatch 1" +
                           std::string(with_chart ? " --svg " + svg.string() : "") + "\n");
        ASSERT_EQ(run.exit_code, 0) << run.err;
        traces[with_chart] = read_file(trace);
    }
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(read_svg(svg).find("text", "title").at(0)->text,
              "Demodulator watch, ATSC mode, channel 45 (657.25 MHz), outside connector, KEEE-DT");
}

// With the tuner's device down (a TunerType it refuses) there is no tuner
// filter to ask: the shell's watch still draws its chart and says so.
TEST(TvcardWatchPicture, WithoutATunerFilterTheChartSaysWhatIsUnknown) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    const std::string settings =
        write_file("type9.reg", "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\n[" + key +
                                    "\\DriverData]\n\"TunerType\"=dword:00000009\n"
                                    "\"TunerBrand\"=dword:00000006\n"
                                    "\"TunerI2CAddress\"=dword:000000c2\n"
                                    "\"TunerInput\"=dword:00000000\n"
                                    "\"TunerMode\"=dword:00000001\n")
            .string();
    std::filesystem::path svg = test_directory() / "watch-no-tuner.svg";
    TvcardRun run =
        run_tvcard({"--registry", settings, "shell"}, "watch 1 --svg " + svg.string() + "\n");
    EXPECT_THAT(run.err, HasSubstr("the tuner driver failed to start its device"));
    EXPECT_THAT(run.out, HasSubstr("Wrote the chart of the watch to " + svg.string() + ".\n"));
    EXPECT_EQ(read_svg(svg).find("text", "title").at(0)->text,
              "Demodulator watch, mode unknown, frequency unknown, no station");
}

TEST(TvcardGraphPicture, GraphvizDrawsTheFiltersPinsAndMediums) {
    if (!dot_installed())
        GTEST_SKIP() << "Graphviz's dot is not installed (Debian package graphviz)";
    std::filesystem::path svg = test_directory() / "graph.svg";
    std::filesystem::path dot = test_directory() / "graph.dot";
    TvcardRun run = run_tvcard({"graph", "--svg", svg.string(), "--dot", dot.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Drew it with Graphviz to " + svg.string() + ".\n"));
    EXPECT_EQ(read_file(dot).rfind("digraph filters {\n", 0), 0u);

    XmlElement root = read_svg(svg);
    std::vector<std::string> nodes, edges;
    for (const XmlElement* g : root.find("g", "node"))
        nodes.push_back(g->find("title").at(0)->text);
    for (const XmlElement* g : root.find("g", "edge"))
        edges.push_back(g->find("title").at(0)->text);
    EXPECT_THAT(nodes, ::testing::IsSupersetOf({"f0", "f1"}));
    // f0 is the crossbar, whose device starts first; f1 the tuner.
    EXPECT_THAT(edges, ::testing::Contains("f1:p0->f0:p1"));
    EXPECT_THAT(edges, ::testing::Contains("f1:p1->open6"));
    const std::string text = root.all_text();
    for (const char* must : {"tuner (plimtor)", "KSCATEGORY_TVTUNER", "crossbar (vandik)",
                             "KSCATEGORY_CROSSBAR", "pin 0 output", "pin 4 input", "not joined",
                             "{A19DC0E0-3B39-11D1-905F-0000C0CC16BA}, Id 0, Flags 0"})
        EXPECT_THAT(text, HasSubstr(must));

    json doc = parse_out(run_tvcard({"--json", "graph", "--svg", svg.string()}));
    EXPECT_EQ(doc["svg"], svg.string());
    EXPECT_FALSE(doc.contains("file"));
}

TEST(TvcardGraphPicture, WithoutGraphvizTheErrorNamesThePackage) {
    std::filesystem::path empty = test_directory() / "empty-path";
    std::filesystem::create_directories(empty);
    std::filesystem::path svg = test_directory() / "missing.svg";
    TvcardRun run = run_tvcard({"graph", "--svg", svg.string()}, "", {"PATH=" + empty.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("tvcard: cannot draw the graph: the Graphviz program 'dot'"));
    EXPECT_THAT(run.err, HasSubstr("Debian package graphviz"));
    EXPECT_FALSE(std::filesystem::exists(svg));
    EXPECT_EQ(run.out, "");
}

// Reads RFC 4180 text: CRLF line ends, quoted fields with doubled quotes.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, was_quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
            was_quoted = false;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            was_quoted = false;
            rows.emplace_back();
            ++i;
        } else {
            EXPECT_NE(c, '\n') << "a bare LF ends a line";
            field += c;
        }
    }
    EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last line is not ended by CRLF";
    rows.pop_back();
    return rows;
}

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    auto it = std::find(header.begin(), header.end(), name);
    EXPECT_NE(it, header.end()) << name;
    return static_cast<std::size_t>(it - header.begin());
}

TEST(TvcardCsv, TheScanTableHoldsWhatTheJsonDoes) {
    std::string air = air_file();
    TvcardRun run = run_tvcard({"--csv", "--air", air, "scan", "--first", "13", "--last", "16"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto rows = read_csv(run.out);
    json doc =
        parse_out(run_tvcard({"--json", "--air", air, "scan", "--first", "13", "--last", "16"}));
    ASSERT_EQ(rows.size(), doc["channels"].size() + 1);
    const auto& header = rows[0];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const json& c = doc["channels"][i - 1];
        SCOPED_TRACE(c.dump());
        ASSERT_EQ(rows[i].size(), header.size());
        EXPECT_EQ(rows[i][column(header, "channel")], std::to_string(c["channel"].get<int>()));
        EXPECT_EQ(rows[i][column(header, "frequency_hz")],
                  std::to_string(c["frequency"].get<long>()));
        EXPECT_EQ(rows[i][column(header, "locked")], c["locked"].get<bool>() ? "true" : "false");
        EXPECT_EQ(rows[i][column(header, "score")], std::to_string(c["score"].get<int>()));
        EXPECT_EQ(rows[i][column(header, "station")],
                  c["station"].is_null() ? "" : c["station"].get<std::string>());
        EXPECT_EQ(rows[i][column(header, "modulation")],
                  c["modulation"].is_null() ? "" : c["modulation"].get<std::string>());
    }
    // The name with a quote in it comes through RFC 4180 quoting.
    EXPECT_THAT(run.out, HasSubstr(",\"K<&>\"\"Q\"\"\"\r\n"));
}

TEST(TvcardCsv, WatchAndXbarGiveARowAPollAndAPin) {
    TvcardRun watch = run_tvcard({"--csv", "run", "-"}, "watch 1\n");
    EXPECT_EQ(watch.exit_code, 2) << "a script has no single table";
    TvcardRun polls = run_tvcard({"--csv", "watch", "1", "--every", "0.25"});
    ASSERT_EQ(polls.exit_code, 0) << polls.err;
    auto rows = read_csv(polls.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time_s", "locked", "quality_raw", "snr_db",
                                                 "errors_read", "score", "events"}));
    for (std::size_t i = 2; i < rows.size(); ++i)
        EXPECT_NEAR(std::stod(rows[i][0]) - std::stod(rows[i - 1][0]), 0.25, 1e-9);

    TvcardRun pins = run_tvcard({"--csv", "xbar"});
    ASSERT_EQ(pins.exit_code, 0) << pins.err;
    rows = read_csv(pins.out);
    json doc = parse_out(run_tvcard({"--json", "xbar"}));
    ASSERT_EQ(rows.size(), doc["pins"].size() + 1);
    const auto& header = rows[0];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const json& pin = doc["pins"][i - 1];
        EXPECT_EQ(rows[i][column(header, "direction")], pin["Direction"]);
        EXPECT_EQ(rows[i][column(header, "type_name")], pin["PinTypeName"]);
        EXPECT_EQ(rows[i][column(header, "medium_set")], pin["Medium"]["Set"]);
    }
    for (const json& route : doc["routes"]) {
        const auto& row = rows[1 + 5 + route["IndexOutputPin"].get<std::size_t>()];
        EXPECT_EQ(row[column(header, "routed_from")],
                  std::to_string(route["IndexInputPin"].get<int>()));
    }
}

TEST(TvcardCsv, OnlyForCommandsWithATableAndNotWithJson) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--csv", "info"}, "'info' has no table to give as CSV"},
        {{"tune", "--channel", "3", "--csv"}, "'tune' has no table to give as CSV"},
        {{"--csv", "--json", "scan"}, "--csv and --json cannot be given together"},
    };
    for (const auto& c : cases) {
        TvcardRun run = run_tvcard(c.arguments);
        EXPECT_EQ(run.exit_code, 2) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(run.out, "");
    }
    TvcardRun run = run_tvcard({"--csv", "regs"});
    EXPECT_THAT(run.err, HasSubstr("'regs' has no table to give as CSV"));
    EXPECT_THAT(run.err, HasSubstr("caps, status, scan, watch and xbar"));
}

// "VideoMedium.Set" -> the JSON's VideoMedium.Set; a plain number as text.
std::string json_field(const json& record, const std::string& field) {
    std::size_t dot = field.find('.');
    const json& value = dot == std::string::npos
                            ? record.at(field)
                            : record.at(field.substr(0, dot)).at(field.substr(dot + 1));
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::size_t leaf_count(const json& value) {
    if (!value.is_object())
        return 1;
    std::size_t count = 0;
    for (const json& member : value)
        count += leaf_count(member);
    return count;
}

// Caps and status: a row a field of each property record, the value the
// one the JSON of the same query gives, no field left out.
TEST(TvcardCsv, CapsAndStatusGiveARowAFieldOfEachRecord) {
    const struct {
        const char* command;
        std::vector<std::string> lead; // the columns before property,field,value
        std::vector<std::string> properties;
    } cases[] = {
        {"caps", {}, {"KSPROPERTY_TUNER_CAPS", "KSPROPERTY_TUNER_MODE_CAPS"}},
        {"status",
         {"time_s"},
         {"KSPROPERTY_TUNER_STATUS", "KSPROPERTY_TUNER_MODE", "KSPROPERTY_TUNER_INPUT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TvcardRun run = run_tvcard({"--csv", c.command});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        auto rows = read_csv(run.out);
        json doc = parse_out(run_tvcard({"--json", c.command}));
        std::vector<std::string> header = c.lead;
        for (const char* column : {"property", "field", "value"})
            header.push_back(column);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], header);
        const std::size_t property = column(header, "property");
        const std::size_t field = column(header, "field");
        std::size_t fields = 0;
        std::vector<std::string> order;
        for (const std::string& name : c.properties)
            fields += leaf_count(doc["properties"][name]["record"]);
        ASSERT_EQ(rows.size(), fields + 1);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), header.size());
            const json& record = doc["properties"][rows[i][property]]["record"];
            ASSERT_TRUE(record.is_object()) << rows[i][property];
            EXPECT_EQ(rows[i].back(), json_field(record, rows[i][field])) << rows[i][field];
            if (order.empty() || order.back() != rows[i][property])
                order.push_back(rows[i][property]);
            if (!c.lead.empty()) {
                EXPECT_NEAR(std::stod(rows[i][0]), doc["time_100ns"].get<double>() / 1e7, 1e-7);
            }
        }
        EXPECT_EQ(order, c.properties) << "each record's rows together, in the text's order";
    }
    // A medium's members each have a row of their own.
    EXPECT_THAT(run_tvcard({"--csv", "caps"}).out,
                HasSubstr("KSPROPERTY_TUNER_CAPS,VideoMedium.Set,{"));
}

} // namespace
