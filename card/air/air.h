// The air the card's antenna connectors see: broadcast stations, each on one
// connector at a channel-plan frequency, with its modulation, level, noise,
// echoes and co-channel interference, and a fade or a disappearance at a
// virtual time for scenarios that need the signal to change under a running
// driver. The air has no clock of its own: whoever looks at a station says at
// which virtual time.
#pragma once

#include "platform/kernel/hk_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace card {

enum class Modulation { Analog, Vsb8, Qam64, Qam256 };

// "analog", "8vsb", "64qam", "256qam".
std::string_view modulation_name(Modulation modulation);
// Also takes the usual spellings: any case, with or without a hyphen ("8VSB", "256-QAM").
std::optional<Modulation> modulation_from_name(std::string_view name);
bool is_digital(Modulation modulation);

// The tuner module's two RF inputs.
enum class Connector { Inside, Outside };

// "inside", "outside".
std::string_view connector_name(Connector connector);
std::optional<Connector> connector_from_name(std::string_view name);

// A reflection of the signal that reaches the antenna after (or, with a
// negative delay, before) the main path.
struct Echo {
    double delay_us = 0;
    double amplitude = 0; // relative to the main path, 0 to 1
    bool moving = false;  // its delay and phase drift (traffic, aircraft)

    bool operator==(const Echo&) const = default;
};

// A drop in level that starts at `at` and reaches `loss_db` after `over`
// (at once when `over` is 0), then stays.
struct Fade {
    hk::VirtualTime at = 0;
    hk::VirtualTime over = 0;
    double loss_db = 0;

    bool operator==(const Fade&) const = default;
};

struct Station {
    std::string name;
    // The channel-plan frequency in Hz (the visual carrier position, for
    // digital stations too; see channel_plan.h).
    std::uint32_t frequency = 0;
    Modulation modulation = Modulation::Analog;
    Connector connector = Connector::Outside;
    double level_dbmv = 0;   // at the connector
    double noise_dbmv = -50; // noise in the channel at the connector
    std::vector<Echo> echoes;
    bool cochannel = false; // a distant station on the same channel interferes
    std::optional<Fade> fade;
    std::optional<hk::VirtualTime> disappears_at; // leaves the air for good

    bool operator==(const Station&) const = default;
};

// The plan channel the station is on; nothing for an off-plan frequency.
std::optional<unsigned> station_channel(const Station& station);
bool on_air(const Station& station, hk::VirtualTime time);
// The level at the connector at `time`, less what a fade has taken so far.
double level_at(const Station& station, hk::VirtualTime time);
// Signal to noise in dB at `time`.
double snr_at(const Station& station, hk::VirtualTime time);

class Air {
  public:
    Air() = default;
    // Throws std::invalid_argument when two stations share a connector and a frequency.
    explicit Air(std::vector<Station> stations);

    // Throws std::invalid_argument when the connector already has a station at that frequency.
    void add(Station station);
    const std::vector<Station>& stations() const { return stations_; }
    bool empty() const { return stations_.empty(); }

    // The station at exactly `frequency` on `connector`, on the air or not.
    const Station* find(Connector connector, std::uint32_t frequency) const;
    // The station on the air at `time` on `connector` whose frequency is
    // nearest to `frequency`, no farther than `range` Hz (the lower one of
    // two at the same distance).
    const Station* nearest(Connector connector, std::uint32_t frequency, std::uint32_t range,
                           hk::VirtualTime time) const;

  private:
    std::vector<Station> stations_;
};

// The air built into the simulated card: analog and digital stations on both
// connectors, among them a weak one, one with an echo, one 64-QAM and one
// 256-QAM. Described in air_default.cpp.
Air default_air();

} // namespace card
