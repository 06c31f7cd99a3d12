// The demodulator keeps the tuner module's answer for as long as the module
// says it holds, since the drivers read the chip at every bus byte. What the
// chip shows must still follow the module at once: through a fade, when a
// station leaves, after a retune and with another air.
#include "card/air/channel_plan.h"
#include "card/chips/demod_chip.h"
#include "card/chips/tuner_module.h"

#include "tests/card_models/model_fixture.h"

#include <memory>
#include <string>

// A namespace of its own: the short names of its constants are also its
// siblings', and the files of the program are compiled together.
namespace demod_input_feed_cases {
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

Station on_channel_3(const char* name, Connector connector) {
    Station station;
    station.name = name;
    station.frequency = kChannel3;
    station.modulation = Modulation::Analog;
    station.connector = connector;
    return station;
}

// Outside: FADING loses 12 dB from 1 s over 1 s and leaves at 3 s. Inside:
// STEADY, on the air throughout.
card::Air fading_air() {
    card::Air air;
    Station fading = on_channel_3("FADING", Connector::Outside);
    fading.fade = card::Fade{1 * s, 1 * s, 12.0};
    fading.disappears_at = 3 * s;
    air.add(fading);
    air.add(on_channel_3("STEADY", Connector::Inside));
    return air;
}

class DemodInputFeedTest : public modeltest::ModelTest {
  protected:
    void SetUp() override {
        tuner_ = &card_->add_device<card::TunerModule>(
            kTuner, std::make_shared<const card::Air>(fading_air()));
        card::DemodInputFeed feed;
        feed.read = [this](hk::VirtualTime now) {
            ++asked_;
            return tuner_->with_reception_held(
                now,
                [](const card::Reception& seen, const Station* station, hk::VirtualTime until) {
                    card::DemodHeldInput held;
                    held.input.present = seen.locked && station != nullptr;
                    held.input.snr_db = seen.snr_db;
                    held.until = until;
                    return held;
                });
        };
        feed.changes = &tuner_->changes();
        chip_ = &card_->add_device<card::DemodChip>(card::kDemodAddress, std::move(feed));
        bus_ = std::make_unique<BusClient>(*card_);
        // Channel 3 on the outside connector.
        ASSERT_TRUE(bus_->write(kTuner, {0x06, 0xB0, 0xCE, 0xA3}));
        wait_for(10 * ms);
    }

    // What the chip shows against what the module receives now.
    void ExpectChipFollowsModule() {
        const card::Reception seen = tuner_->reception_at(hk::now());
        const card::DemodInput shown = chip_->status().input;
        EXPECT_EQ(shown.present, seen.locked && seen.station.has_value()) << "at " << hk::now();
        EXPECT_EQ(shown.snr_db, seen.snr_db) << "at " << hk::now();
    }

    card::TunerModule* tuner_ = nullptr;
    card::DemodChip* chip_ = nullptr;
    std::unique_ptr<BusClient> bus_;
    int asked_ = 0;
};

TEST_F(DemodInputFeedTest, FollowsTheFadeAndTheDeparture) {
    // Before the fade, into it, through it, after it and past the departure.
    for (const hk::VirtualTime at : {200 * ms, 999 * ms, 1 * s, 1 * s + 1, 1300 * ms, 1700 * ms,
                                     2 * s, 2500 * ms, 3 * s - 1, 3 * s, 4 * s}) {
        wait_for(at - hk::now());
        ExpectChipFollowsModule();
    }
    EXPECT_FALSE(chip_->status().input.present);
}

TEST_F(DemodInputFeedTest, ARetuneAndANewAirAreSeenAtOnce) {
    ExpectChipFollowsModule();
    const double outside = chip_->status().input.snr_db;
    // The inside connector: STEADY, which does not fade.
    ASSERT_TRUE(bus_->write(kTuner, {0x06, 0xB0, 0xCE, 0xA2}));
    wait_for(10 * ms);
    ExpectChipFollowsModule();

    card::Air weaker;
    Station replacement = on_channel_3("WEAKER", Connector::Inside);
    replacement.level_dbmv = -20;
    weaker.add(replacement);
    tuner_->set_air(std::make_shared<const card::Air>(std::move(weaker)));
    ExpectChipFollowsModule();
    EXPECT_NE(chip_->status().input.snr_db, outside);
    tuner_->set_air(nullptr);
    ExpectChipFollowsModule();
    EXPECT_FALSE(chip_->status().input.present);
}

TEST_F(DemodInputFeedTest, AsksTheModuleAgainOnlyWhenTheAnswerMayHaveChanged) {
    // Before the fade the answer holds until it starts: many readings, one question.
    chip_->status();
    const int first = asked_;
    for (int i = 0; i < 10; ++i) {
        wait_for(50 * ms);
        chip_->status();
    }
    EXPECT_EQ(asked_, first);
    // During the fade every reading is a new one.
    wait_for(1100 * ms - hk::now());
    for (int i = 0; i < 3; ++i) {
        wait_for(1 * ms);
        chip_->status();
    }
    EXPECT_EQ(asked_, first + 3);
    // A retune is a change even where the time alone would let the answer hold.
    wait_for(3500 * ms - hk::now());
    chip_->status();
    const int after_departure = asked_;
    chip_->status();
    EXPECT_EQ(asked_, after_departure);
    ASSERT_TRUE(bus_->write(kTuner, {0x06, 0xB0, 0xCE, 0xA2}));
    chip_->status();
    EXPECT_EQ(asked_, after_departure + 1);
}

} // namespace
} // namespace demod_input_feed_cases
