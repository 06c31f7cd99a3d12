// Card profiles: the chips each card carries, the settings its INF files
// install, and which settings name hardware a card does not have.
#include "app/ksclient/tuner.h"
#include "app/machine/card_profile.h"
#include "app/machine/default_registry.h"
#include "card/air/channel_plan.h"
#include "card/chips/audio_switch.h"
#include "tests/app/machine_fixture.h"

#include <gmock/gmock.h>

namespace {

using Values = std::vector<std::pair<std::string, std::uint32_t>>;

TEST_F(MachineTest, TheAnalogCardHasItsOwnTunerModuleAndNoDemodulator) {
    options_.card_profile = machine::find_card_profile("analog");
    ASSERT_NE(options_.card_profile, nullptr);
    boot();
    ASSERT_EQ(machine_->first_failed_device(), nullptr);
    EXPECT_EQ(machine_->device("tuner")->settings_source, "the analog card");
    auto data = machine_->driver_key("tuner")->open_subkey("DriverData");
    EXPECT_EQ(data->get_dword("TunerBrand"), 5u);
    EXPECT_EQ(data->get_dword("TunerI2CAddress"), 0xC0u);
    EXPECT_EQ(machine_->chips().demod, nullptr);
    EXPECT_EQ(machine_->chips().btsc, nullptr);
    EXPECT_EQ(machine_->card().device_at(0x14), nullptr);
    EXPECT_EQ(machine_->card().device_at(0x80), nullptr);

    // Channel 3 is received on the module's one analog path.
    auto tuner = ks::Tuner::find_first();
    ASSERT_TRUE(tuner);
    ASSERT_TRUE(tuner->set_frequency(*card::channel_frequency(3)).ok());
    machine_->run_for(100 * hk::kMillisecond);
    card::Reception seen = machine_->chips().tuner->reception();
    EXPECT_TRUE(seen.locked);
    EXPECT_EQ(seen.path, card::SignalPath::Analog);
    ASSERT_TRUE(seen.station.has_value());
    EXPECT_TRUE(seen.path_matches);
    // The GPIO switch starts muted, and pin 3 holds nothing in reset here.
    EXPECT_EQ(card::describe(card::card_audio_output(machine_->card())), "muted");
}

TEST(CardProfiles, SettingsNamingHardwareTheCardLacksAreFound) {
    const machine::CardProfile& builtin = *machine::find_card_profile("builtin");
    const machine::CardProfile& analog = *machine::find_card_profile("analog");
    struct Case {
        const machine::CardProfile* card;
        Values tuner;
        Values crossbar;
        std::vector<std::string> found; // "function value data"
    };
    const Case cases[] = {
        {&builtin, builtin.tuner_settings, builtin.crossbar_settings, {}},
        {&analog, analog.tuner_settings, analog.crossbar_settings, {}},
        {&builtin, {{"TunerMode", 16}}, {{"AudioType", 0}}, {"crossbar AudioType 0"}},
        {&analog,
         {{"TunerMode", 16}},
         {{"AudioType", 1}},
         {"crossbar AudioType 1", "tuner TunerMode 16"}},
        {&analog, {}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const machine::SettingMismatch& m :
             machine::settings_the_card_lacks(*c.card, c.tuner, c.crossbar)) {
            found.push_back(m.function + " " + m.value + " " + std::to_string(m.data));
            EXPECT_THAT(m.message, ::testing::HasSubstr(c.card->title)) << m.message;
            EXPECT_THAT(m.message, ::testing::HasSubstr(m.value + " " + std::to_string(m.data)));
        }
        EXPECT_EQ(found, c.found) << c.card->name;
    }
    EXPECT_EQ(machine::find_card_profile("nothing"), nullptr);
}

} // namespace
