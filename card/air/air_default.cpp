// The air built into the simulated card. The outside connector has a roof
// antenna's air: two analog stations on low VHF, and 8VSB stations on UHF, one
// strong, one with an echo off a nearby building, one weak at the edge of
// reception and one troubled by a distant station on its channel. The inside
// connector has a cable feed: analog channels, an 8VSB channel passed through,
// and the cable operator's 256-QAM and 64-QAM channels.
#include "card/air/air.h"

#include "card/air/channel_plan.h"

namespace card {

namespace {

Station on_channel(std::string name, unsigned channel, Modulation modulation, Connector connector,
                   double level_dbmv) {
    Station station;
    station.name = std::move(name);
    station.frequency = *channel_frequency(channel);
    station.modulation = modulation;
    station.connector = connector;
    station.level_dbmv = level_dbmv;
    return station;
}

} // namespace

Air default_air() {
    constexpr Connector outside = Connector::Outside;
    constexpr Connector inside = Connector::Inside;
    Air air;

    air.add(on_channel("WAAA", 3, Modulation::Analog, outside, 6));
    air.add(on_channel("WBBB", 5, Modulation::Analog, outside, 0));
    air.add(on_channel("KCCC-DT", 14, Modulation::Vsb8, outside, -5));

    Station echoed = on_channel("KDDD-DT", 27, Modulation::Vsb8, outside, -10);
    echoed.echoes.push_back(Echo{3.0, 0.3, false});
    air.add(std::move(echoed));

    // 17 dB above the noise: a few dB over what an 8VSB receiver needs.
    air.add(on_channel("KEEE-DT", 45, Modulation::Vsb8, outside, -33));

    Station troubled = on_channel("KFFF-DT", 51, Modulation::Vsb8, outside, -12);
    troubled.cochannel = true;
    air.add(std::move(troubled));

    air.add(on_channel("CABLE-4", 4, Modulation::Analog, inside, 3));
    air.add(on_channel("CABLE-10", 10, Modulation::Analog, inside, 3));
    air.add(on_channel("CABLE-33", 33, Modulation::Vsb8, inside, 0));
    air.add(on_channel("CABLE-60", 60, Modulation::Qam256, inside, 0));
    air.add(on_channel("CABLE-62", 62, Modulation::Qam64, inside, -3));
    return air;
}

} // namespace card
