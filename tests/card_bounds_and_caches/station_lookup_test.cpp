// The tuner module keeps its search of the air between readings; what it
// receives must still change the moment a station leaves, at any reading
// order in virtual time, and when the air is replaced.
#include "card/air/channel_plan.h"
#include "card/chips/tuner_module.h"

#include "tests/card_models/model_fixture.h"

#include <memory>
#include <string>

namespace {

using card::Connector;
using card::Modulation;
using card::Station;
using modeltest::BusClient;
using modeltest::wait_for;

constexpr std::uint8_t kTuner = 0xC2;
constexpr hk::VirtualTime ms = hk::kMillisecond;
constexpr hk::VirtualTime s = hk::kSecond;
const std::uint32_t kChannel3 = *card::channel_frequency(3);

Station analog(const char* name, std::uint32_t frequency) {
    Station station;
    station.name = name;
    station.frequency = frequency;
    station.modulation = Modulation::Analog;
    station.connector = Connector::Outside;
    return station;
}

// On channel 3 until 1 s; a neighbour 250 kHz above until 2 s; a station on
// the inside connector that never leaves and must never be taken.
card::Air leaving_air() {
    card::Air air;
    Station first = analog("FIRST", kChannel3);
    first.disappears_at = 1 * s;
    Station second = analog("SECOND", kChannel3 + 250'000);
    second.disappears_at = 2 * s;
    Station inside = analog("INSIDE", kChannel3);
    inside.connector = Connector::Inside;
    air.add(first);
    air.add(second);
    air.add(inside);
    return air;
}

class StationLookupTest : public modeltest::ModelTest {
  protected:
    void SetUp() override {
        tuner_ = &card_->add_device<card::TunerModule>(
            kTuner, std::make_shared<const card::Air>(leaving_air()));
        bus_ = std::make_unique<BusClient>(*card_);
        // Channel 3 on the outside connector's analog path.
        ASSERT_TRUE(bus_->write(kTuner, {0x06, 0xB0, 0xCE, 0xA3}));
        wait_for(10 * ms);
    }
    std::string received_at(hk::VirtualTime time) const {
        const card::Reception seen = tuner_->reception_at(time);
        return seen.station ? seen.station->name : "";
    }
    card::TunerModule* tuner_ = nullptr;
    std::unique_ptr<BusClient> bus_;
};

struct Reading {
    hk::VirtualTime time;
    const char* station;
};

// Forwards, backwards and across each departure, one reading after another.
TEST_F(StationLookupTest, FollowsTheDeparturesInAnyOrder) {
    const Reading readings[] = {
        {100 * ms, "FIRST"},   {1 * s - 1, "FIRST"}, {1 * s, "SECOND"},    {1500 * ms, "SECOND"},
        {2 * s - 1, "SECOND"}, {2 * s, ""},          {5 * s, ""},          {500 * ms, "FIRST"},
        {2 * s, ""},           {1 * s, "SECOND"},    {1 * s - 1, "FIRST"},
    };
    for (const Reading& r : readings)
        EXPECT_EQ(received_at(r.time), r.station) << "at " << r.time;
}

TEST_F(StationLookupTest, TheStatusByteSeesTheNeighbourTakeOver) {
    EXPECT_EQ(bus_->read(kTuner), card::kStatusLocked | card::kAfcOnFrequency);
    wait_for(1 * s - hk::now());
    // 250 kHz above: four steps, so the window's top.
    EXPECT_EQ(bus_->read(kTuner), card::kStatusLocked | (card::kAfcOnFrequency + 2));
    wait_for(2 * s - hk::now());
    EXPECT_EQ(bus_->read(kTuner), card::kStatusLocked | card::kAfcOnFrequency);
}

TEST_F(StationLookupTest, RetuningAndANewAirAreSeenAtOnce) {
    EXPECT_EQ(received_at(hk::now()), "FIRST");
    // The inside connector, same divider.
    ASSERT_TRUE(bus_->write(kTuner, {0x06, 0xB0, 0xCE, 0xA2}));
    wait_for(10 * ms);
    EXPECT_EQ(received_at(hk::now()), "INSIDE");

    card::Air other;
    Station replacement = analog("REPLACEMENT", kChannel3);
    replacement.connector = Connector::Inside;
    other.add(replacement);
    tuner_->set_air(std::make_shared<const card::Air>(std::move(other)));
    EXPECT_EQ(received_at(hk::now()), "REPLACEMENT");
    tuner_->set_air(nullptr);
    EXPECT_EQ(received_at(hk::now()), "");
}

} // namespace

// The drivers read the demodulator at every byte, which reads the module in
// place: it must see what the copying reading sees, with the air's own record
// of the station rather than a copy of it.
TEST_F(StationLookupTest, InPlaceReadingSeesWhatTheCopySees) {
    const std::shared_ptr<const card::Air> air = tuner_->air();
    for (const hk::VirtualTime time : {100 * ms, 1 * s, 1500 * ms, 2 * s, 5 * s}) {
        const card::Reception copy = tuner_->reception_at(time);
        tuner_->with_reception_at(time, [&](const card::Reception& seen, const Station* station) {
            SCOPED_TRACE(time);
            EXPECT_FALSE(seen.station.has_value());
            ASSERT_EQ(station != nullptr, copy.station.has_value());
            if (station != nullptr) {
                EXPECT_EQ(*station, *copy.station);
                EXPECT_EQ(station, air->find(station->connector, station->frequency));
            }
            EXPECT_EQ(seen.locked, copy.locked);
            EXPECT_EQ(seen.tuned_frequency, copy.tuned_frequency);
            EXPECT_EQ(seen.offset_hz, copy.offset_hz);
            EXPECT_EQ(seen.level_dbmv, copy.level_dbmv);
            EXPECT_EQ(seen.snr_db, copy.snr_db);
            EXPECT_EQ(seen.path_matches, copy.path_matches);
            EXPECT_EQ(seen.afc_window, copy.afc_window);
        });
    }
}
