#include "card/air/air.h"

#include "card/air/channel_plan.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace card {

namespace {

// Lower case, hyphens and blanks dropped: "256-QAM" and "256qam" are one name.
std::string folded(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == ' ' || c == '_')
            continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::uint32_t distance(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

std::string_view modulation_name(Modulation modulation) {
    switch (modulation) {
    case Modulation::Analog:
        return "analog";
    case Modulation::Vsb8:
        return "8vsb";
    case Modulation::Qam64:
        return "64qam";
    case Modulation::Qam256:
        return "256qam";
    }
    return "analog";
}

std::optional<Modulation> modulation_from_name(std::string_view name) {
    const std::string key = folded(name);
    for (Modulation m :
         {Modulation::Analog, Modulation::Vsb8, Modulation::Qam64, Modulation::Qam256}) {
        if (key == modulation_name(m))
            return m;
    }
    return std::nullopt;
}

bool is_digital(Modulation modulation) {
    return modulation != Modulation::Analog;
}

std::string_view connector_name(Connector connector) {
    return connector == Connector::Inside ? "inside" : "outside";
}

std::optional<Connector> connector_from_name(std::string_view name) {
    const std::string key = folded(name);
    if (key == "inside")
        return Connector::Inside;
    if (key == "outside")
        return Connector::Outside;
    return std::nullopt;
}

std::optional<unsigned> station_channel(const Station& station) {
    return channel_at(station.frequency);
}

bool on_air(const Station& station, hk::VirtualTime time) {
    return !station.disappears_at || time < *station.disappears_at;
}

double level_at(const Station& station, hk::VirtualTime time) {
    if (!on_air(station, time))
        return -std::numeric_limits<double>::infinity();
    if (!station.fade || time < station.fade->at)
        return station.level_dbmv;
    const Fade& fade = *station.fade;
    const hk::VirtualTime into = time - fade.at;
    if (fade.over <= 0 || into >= fade.over)
        return station.level_dbmv - fade.loss_db;
    return station.level_dbmv -
           fade.loss_db * static_cast<double>(into) / static_cast<double>(fade.over);
}

double snr_at(const Station& station, hk::VirtualTime time) {
    return level_at(station, time) - station.noise_dbmv;
}

Air::Air(std::vector<Station> stations) {
    for (Station& station : stations)
        add(std::move(station));
}

void Air::add(Station station) {
    if (find(station.connector, station.frequency) != nullptr) {
        throw std::invalid_argument("the " + std::string(connector_name(station.connector)) +
                                    " connector already has a station at " +
                                    std::to_string(station.frequency) + " Hz");
    }
    stations_.push_back(std::move(station));
}

const Station* Air::find(Connector connector, std::uint32_t frequency) const {
    for (const Station& station : stations_) {
        if (station.connector == connector && station.frequency == frequency)
            return &station;
    }
    return nullptr;
}

const Station* Air::nearest(Connector connector, std::uint32_t frequency, std::uint32_t range,
                            hk::VirtualTime time) const {
    const Station* best = nullptr;
    for (const Station& station : stations_) {
        if (station.connector != connector || !on_air(station, time))
            continue;
        const std::uint32_t away = distance(station.frequency, frequency);
        if (away > range)
            continue;
        if (best == nullptr) {
            best = &station;
            continue;
        }
        const std::uint32_t best_away = distance(best->frequency, frequency);
        if (away < best_away || (away == best_away && station.frequency < best->frequency))
            best = &station;
    }
    return best;
}

} // namespace card
