// The air: the built-in stations, how a station's level changes over virtual
// time, and finding the station a tuner receives.
#include "card/air/air.h"

#include "card/air/channel_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace {

using card::Connector;
using card::Modulation;
using card::Station;

const Station* on_channel(const card::Air& air, Connector connector, unsigned channel) {
    return air.find(connector, *card::channel_frequency(channel));
}

TEST(DefaultAir, HasAnalogOnChannelsThreeAndFiveOutside) {
    const card::Air air = card::default_air();
    for (unsigned channel : {3u, 5u}) {
        const Station* s = on_channel(air, Connector::Outside, channel);
        ASSERT_NE(s, nullptr) << channel;
        EXPECT_EQ(s->modulation, Modulation::Analog);
    }
}

TEST(DefaultAir, Has8vsbOnUhfAndBothQamKindsAndBothConnectors) {
    const card::Air air = card::default_air();
    int uhf_8vsb = 0;
    std::set<Modulation> kinds;
    std::set<Connector> connectors;
    for (const Station& s : air.stations()) {
        kinds.insert(s.modulation);
        connectors.insert(s.connector);
        const auto channel = card::station_channel(s);
        ASSERT_TRUE(channel.has_value()) << s.name << " is off the plan";
        EXPECT_EQ(s.frequency, *card::channel_frequency(*channel)) << s.name;
        if (s.modulation == Modulation::Vsb8 && *channel >= 14)
            ++uhf_8vsb;
        EXPECT_FALSE(s.name.empty());
        EXPECT_TRUE(card::on_air(s, 1000 * hk::kSecond)) << s.name << " should stay on the air";
    }
    EXPECT_GE(uhf_8vsb, 2);
    EXPECT_EQ(kinds.size(), 4u);
    EXPECT_EQ(connectors.size(), 2u);
    EXPECT_EQ(std::count_if(air.stations().begin(), air.stations().end(),
                            [](const Station& s) { return s.modulation == Modulation::Qam256; }),
              1);
    EXPECT_EQ(std::count_if(air.stations().begin(), air.stations().end(),
                            [](const Station& s) { return s.modulation == Modulation::Qam64; }),
              1);
}

TEST(DefaultAir, HasOneWeakStationAndOneWithAnEcho) {
    const card::Air air = card::default_air();
    int weak = 0;
    int echoed = 0;
    for (const Station& s : air.stations()) {
        if (card::snr_at(s, 0) < 20)
            ++weak;
        if (!s.echoes.empty()) {
            ++echoed;
            EXPECT_GT(s.echoes.front().amplitude, 0);
            EXPECT_GT(s.echoes.front().delay_us, 0);
        }
    }
    EXPECT_EQ(weak, 1);
    EXPECT_EQ(echoed, 1);
}

TEST(Station, FadesLinearlyThenStaysAndThenLeavesTheAir) {
    Station s;
    s.level_dbmv = 4;
    s.noise_dbmv = -36;
    s.fade = card::Fade{10 * hk::kSecond, 4 * hk::kSecond, 12};
    s.disappears_at = 20 * hk::kSecond;
    EXPECT_DOUBLE_EQ(card::level_at(s, 10 * hk::kSecond - 1), 4);
    EXPECT_DOUBLE_EQ(card::level_at(s, 11 * hk::kSecond), 1);
    EXPECT_DOUBLE_EQ(card::level_at(s, 14 * hk::kSecond), -8);
    EXPECT_DOUBLE_EQ(card::snr_at(s, 19 * hk::kSecond), 28);
    EXPECT_TRUE(card::on_air(s, 20 * hk::kSecond - 1));
    EXPECT_FALSE(card::on_air(s, 20 * hk::kSecond));
    EXPECT_TRUE(std::isinf(card::level_at(s, 20 * hk::kSecond)));
}

TEST(Station, AFadeWithoutDurationIsAStep) {
    Station s;
    s.level_dbmv = 0;
    s.fade = card::Fade{hk::kSecond, 0, 30};
    EXPECT_DOUBLE_EQ(card::level_at(s, hk::kSecond - 1), 0);
    EXPECT_DOUBLE_EQ(card::level_at(s, hk::kSecond), -30);
}

class NearestTest : public ::testing::Test {
  protected:
    NearestTest() {
        add("A", 100'000'000, Connector::Outside);
        add("B", 100'400'000, Connector::Outside);
        add("C", 100'100'000, Connector::Inside);
        add("GONE", 99'950'000, Connector::Outside, 5 * hk::kSecond);
    }
    void add(const char* name, std::uint32_t hz, Connector connector,
             std::optional<hk::VirtualTime> gone = std::nullopt) {
        Station s;
        s.name = name;
        s.frequency = hz;
        s.connector = connector;
        s.disappears_at = gone;
        air_.add(s);
    }
    std::string nearest(Connector connector, std::uint32_t hz, std::uint32_t range,
                        hk::VirtualTime t) const {
        const Station* s = air_.nearest(connector, hz, range, t);
        return s == nullptr ? "none" : s->name;
    }
    card::Air air_;
};

TEST_F(NearestTest, PicksTheClosestOnTheConnectorWithinRange) {
    const hk::VirtualTime later = 10 * hk::kSecond;
    EXPECT_EQ(nearest(Connector::Outside, 100'050'000, 500'000, later), "A");
    EXPECT_EQ(nearest(Connector::Outside, 100'300'000, 500'000, later), "B");
    EXPECT_EQ(nearest(Connector::Inside, 100'000'000, 500'000, later), "C");
    EXPECT_EQ(nearest(Connector::Outside, 101'000'000, 500'000, later), "none");
    EXPECT_EQ(nearest(Connector::Outside, 100'000'000, 0, later), "A");
    // Halfway between two: the lower one.
    EXPECT_EQ(nearest(Connector::Outside, 100'200'000, 500'000, later), "A");
}

TEST_F(NearestTest, StationsOffTheAirAreNotFound) {
    EXPECT_EQ(nearest(Connector::Outside, 99'950'000, 100'000, 0), "GONE");
    EXPECT_EQ(nearest(Connector::Outside, 99'950'000, 100'000, 5 * hk::kSecond), "A");
    EXPECT_NE(air_.find(Connector::Outside, 99'950'000), nullptr);
}

TEST_F(NearestTest, AConnectorHasOneStationAFrequency) {
    EXPECT_THROW(add("AGAIN", 100'000'000, Connector::Outside), std::invalid_argument);
    EXPECT_NO_THROW(add("INSIDE", 100'000'000, Connector::Inside));
}

TEST(Names, ModulationsAndConnectorsReadTheirUsualSpellings) {
    EXPECT_EQ(card::modulation_from_name("8VSB"), Modulation::Vsb8);
    EXPECT_EQ(card::modulation_from_name("256-QAM"), Modulation::Qam256);
    EXPECT_EQ(card::modulation_from_name("64qam"), Modulation::Qam64);
    EXPECT_EQ(card::modulation_from_name("Analog"), Modulation::Analog);
    EXPECT_FALSE(card::modulation_from_name("16qam").has_value());
    EXPECT_EQ(card::connector_from_name("Outside"), Connector::Outside);
    EXPECT_FALSE(card::connector_from_name("roof").has_value());
    for (Modulation m :
         {Modulation::Analog, Modulation::Vsb8, Modulation::Qam64, Modulation::Qam256})
        EXPECT_EQ(card::modulation_from_name(card::modulation_name(m)), m);
}

} // namespace
