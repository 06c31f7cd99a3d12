#include "card/air/air_json.h"

#include "card/air/channel_plan.h"
#include "card/json/json_nesting.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>

namespace card {

namespace {

using nlohmann::json;

// Far enough for any scenario, and well inside the virtual clock's range.
constexpr double kLatestSeconds = 1e9;

class Reader {
  public:
    explicit Reader(std::string_view source) : source_(source) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw AirFileError(source_ + ": " + where + ": " + what);
    }

    const json& member(const json& object, const std::string& where, const char* key) const {
        auto found = object.find(key);
        if (found == object.end())
            fail(where, std::string("needs \"") + key + "\"");
        return *found;
    }

    void only_keys(const json& object, const std::string& where,
                   std::initializer_list<const char*> keys) const {
        for (const auto& [key, value] : object.items()) {
            bool known = false;
            for (const char* k : keys)
                known = known || key == k;
            if (!known) {
                std::string list;
                for (const char* k : keys)
                    list += std::string(list.empty() ? "" : ", ") + k;
                fail(where, "unknown key \"" + key + "\" (known: " + list + ")");
            }
        }
    }

    double number(const json& value, const std::string& where) const {
        if (!value.is_number())
            fail(where, "must be a number, not " + json_excerpt(value));
        return value.get<double>();
    }

    bool boolean(const json& value, const std::string& where) const {
        if (!value.is_boolean())
            fail(where, "must be true or false, not " + json_excerpt(value));
        return value.get<bool>();
    }

    std::string text(const json& value, const std::string& where) const {
        if (!value.is_string())
            fail(where, "must be a string, not " + json_excerpt(value));
        return value.get<std::string>();
    }

    std::uint64_t whole(const json& value, const std::string& where) const {
        if (!value.is_number_unsigned())
            fail(where, "must be a whole number of at least 0, not " + json_excerpt(value));
        return value.get<std::uint64_t>();
    }

    hk::VirtualTime seconds(const json& value, const std::string& where) const {
        const double s = number(value, where);
        if (s < 0 || s > kLatestSeconds)
            fail(where, "must be between 0 and 1e9 seconds, not " + json_excerpt(value));
        return static_cast<hk::VirtualTime>(std::llround(s * static_cast<double>(hk::kSecond)));
    }

    Echo echo(const json& value, const std::string& where) const {
        if (!value.is_object())
            fail(where, "an echo must be an object with \"delay_us\" and \"amplitude\"");
        only_keys(value, where, {"delay_us", "amplitude", "moving"});
        Echo echo;
        echo.delay_us = number(member(value, where, "delay_us"), where + ".delay_us");
        echo.amplitude = number(member(value, where, "amplitude"), where + ".amplitude");
        if (echo.amplitude < 0 || echo.amplitude > 1)
            fail(where + ".amplitude", "must be between 0 and 1 (of the main path), not " +
                                           json_excerpt(value["amplitude"]));
        if (value.contains("moving"))
            echo.moving = boolean(value["moving"], where + ".moving");
        return echo;
    }

    Fade fade(const json& value, const std::string& where) const {
        if (!value.is_object())
            fail(where, "must be an object with \"at\" and \"loss_db\"");
        only_keys(value, where, {"at", "over", "loss_db"});
        Fade fade;
        fade.at = seconds(member(value, where, "at"), where + ".at");
        if (value.contains("over"))
            fade.over = seconds(value["over"], where + ".over");
        fade.loss_db = number(member(value, where, "loss_db"), where + ".loss_db");
        if (fade.loss_db < 0)
            fail(where + ".loss_db", "a fade takes level away: must be 0 or more, not " +
                                         json_excerpt(value["loss_db"]));
        return fade;
    }

    std::uint32_t frequency_of(const json& value, const std::string& where) const {
        const bool by_channel = value.contains("channel");
        const bool by_frequency = value.contains("frequency");
        if (by_channel && by_frequency)
            fail(where, "give \"channel\" or \"frequency\", not both");
        if (by_channel) {
            const std::uint64_t channel = whole(value["channel"], where + ".channel");
            if (channel < kFirstChannel || channel > kLastChannel)
                fail(where + ".channel",
                     json_excerpt(value["channel"]) + " is not a US broadcast channel (2 to 69)");
            return *channel_frequency(static_cast<unsigned>(channel));
        }
        if (by_frequency) {
            const std::uint64_t hz = whole(value["frequency"], where + ".frequency");
            if (hz == 0 || hz > 0xFFFFFFFFull)
                fail(where + ".frequency",
                     json_excerpt(value["frequency"]) + " Hz is out of range (1 to 4294967295)");
            return static_cast<std::uint32_t>(hz);
        }
        fail(where, "needs a \"channel\" or a \"frequency\"");
    }

    Station station(const json& value, const std::string& where) const {
        if (!value.is_object())
            fail(where, "a station must be an object");
        only_keys(value, where,
                  {"name", "channel", "frequency", "kind", "connector", "level_dbmv", "noise_dbmv",
                   "echoes", "cochannel", "fade", "disappears_at"});
        Station station;
        if (value.contains("name"))
            station.name = text(value["name"], where + ".name");
        station.frequency = frequency_of(value, where);

        const json& kind = member(value, where, "kind");
        const std::string kind_name = text(kind, where + ".kind");
        const auto modulation = modulation_from_name(kind_name);
        if (!modulation)
            fail(where + ".kind",
                 json_excerpt(kind) + " is not a modulation (analog, 8vsb, 64qam, 256qam)");
        station.modulation = *modulation;

        if (value.contains("connector")) {
            const auto connector =
                connector_from_name(text(value["connector"], where + ".connector"));
            if (!connector)
                fail(where + ".connector",
                     json_excerpt(value["connector"]) + " is not a connector (inside, outside)");
            station.connector = *connector;
        }
        if (value.contains("level_dbmv"))
            station.level_dbmv = number(value["level_dbmv"], where + ".level_dbmv");
        if (value.contains("noise_dbmv"))
            station.noise_dbmv = number(value["noise_dbmv"], where + ".noise_dbmv");
        if (value.contains("echoes")) {
            const json& echoes = value["echoes"];
            if (!echoes.is_array())
                fail(where + ".echoes", "must be an array of echoes");
            for (std::size_t i = 0; i < echoes.size(); ++i)
                station.echoes.push_back(
                    echo(echoes[i], where + ".echoes[" + std::to_string(i) + "]"));
        }
        if (value.contains("cochannel"))
            station.cochannel = boolean(value["cochannel"], where + ".cochannel");
        if (value.contains("fade"))
            station.fade = fade(value["fade"], where + ".fade");
        if (value.contains("disappears_at"))
            station.disappears_at = seconds(value["disappears_at"], where + ".disappears_at");
        return station;
    }

    Air air(const json& document) const {
        if (!document.is_object())
            fail("top level", "must be an object with a \"stations\" array");
        only_keys(document, "top level", {"stations"});
        const json& stations = member(document, "top level", "stations");
        if (!stations.is_array())
            fail("stations", "must be an array of stations");

        Air air;
        std::vector<std::string> places;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const std::string where = "stations[" + std::to_string(i) + "]";
            Station s = station(stations[i], where);
            for (std::size_t j = 0; j < air.stations().size(); ++j) {
                const Station& other = air.stations()[j];
                if (other.connector == s.connector && other.frequency == s.frequency)
                    fail(where, "the " + std::string(connector_name(s.connector)) +
                                    " connector already has a station at " +
                                    std::to_string(s.frequency) + " Hz (" + places[j] + ")");
            }
            air.add(std::move(s));
            places.push_back(where);
        }
        return air;
    }

  private:
    std::string source_;
};

// Line and column (from 1) of a byte offset, for syntax errors.
std::string position_of(std::string_view text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's own words without its exception tag and position, which the
// message gives in its own form.
std::string syntax_fault(const json::parse_error& error) {
    std::string what = error.what();
    const std::size_t column = what.find("column ");
    if (column != std::string::npos) {
        const std::size_t colon = what.find(": ", column);
        if (colon != std::string::npos)
            return what.substr(colon + 2);
    }
    const std::size_t tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

double seconds_of(hk::VirtualTime time) {
    return static_cast<double>(time) / static_cast<double>(hk::kSecond);
}

} // namespace

Air parse_air_json(std::string_view text, std::string_view source) {
    if (text.size() > kMaxAirFileBytes)
        throw AirFileError(std::string(source) + " is larger than " +
                           std::to_string(kMaxAirFileBytes) + " bytes; not read");
    if (const auto deep = json_too_deep(text))
        throw AirFileError(std::string(source) + ", " + position_of(text, *deep + 1) + ": " +
                           json_nesting_problem());
    json document;
    try {
        document = json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const json::parse_error& error) {
        throw AirFileError(std::string(source) + ", " + position_of(text, error.byte) +
                           ": not JSON: " + syntax_fault(error));
    } catch (const json::exception& error) {
        // A number too large for a double, and the like: the parser gives no position.
        throw AirFileError(std::string(source) + ": not readable JSON: " + error.what());
    }
    return Reader(source).air(document);
}

Air load_air_file(const std::string& path) {
    const std::string source = "air file '" + path + "'";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw AirFileError(source + " cannot be read (missing, or not readable)");
    const auto too_large = [&] {
        return AirFileError(source + " is larger than " + std::to_string(kMaxAirFileBytes) +
                            " bytes; not read");
    };
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxAirFileBytes)
            throw too_large();
    }
    if (in.bad())
        throw AirFileError(source + " cannot be read: " + std::strerror(errno));
    return parse_air_json(text, source);
}

std::string air_to_json(const Air& air) {
    json stations = json::array();
    for (const Station& s : air.stations()) {
        json station = {{"name", s.name},
                        {"frequency", s.frequency},
                        {"kind", modulation_name(s.modulation)},
                        {"connector", connector_name(s.connector)},
                        {"level_dbmv", s.level_dbmv},
                        {"noise_dbmv", s.noise_dbmv},
                        {"cochannel", s.cochannel}};
        json echoes = json::array();
        for (const Echo& e : s.echoes)
            echoes.push_back(
                {{"delay_us", e.delay_us}, {"amplitude", e.amplitude}, {"moving", e.moving}});
        station["echoes"] = echoes;
        if (s.fade)
            station["fade"] = {{"at", seconds_of(s.fade->at)},
                               {"over", seconds_of(s.fade->over)},
                               {"loss_db", s.fade->loss_db}};
        if (s.disappears_at)
            station["disappears_at"] = seconds_of(*s.disappears_at);
        stations.push_back(station);
    }
    return json{{"stations", stations}}.dump(2) + "\n";
}

} // namespace card
