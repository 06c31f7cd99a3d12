// What an application sees through ksclient on the booted machine: the tuner
// filter by category with its pins, typed property calls answered by the
// driver through the class driver, and the graph the pins make.
#include "app/ksclient/graph.h"
#include "app/ksclient/guid_text.h"
#include "app/ksclient/tuner.h"
#include "platform/streamclass/sc_status.h"
#include "tests/app/machine_fixture.h"

#include <algorithm>

namespace {

constexpr GUID kTunerVideo = {
    0xA19DC0E0, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID kTunerAudio = {
    0xA19DC0E1, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

class KsClientTest : public MachineTest {
  protected:
    void SetUp() override { boot(); }

    ks::Tuner tuner() {
        auto tuner = ks::Tuner::find_first();
        EXPECT_TRUE(tuner.has_value());
        return *tuner;
    }

    // The tuner's I2C writes since the start, as "06 B0 CE A3" lines.
    std::vector<std::string> tuner_writes() {
        std::vector<std::string> writes;
        for (const card::I2cTransactionRecord& t : machine_->card().trace().transactions()) {
            if (t.read || t.address != 0xC2)
                continue;
            std::string line;
            for (std::uint8_t b : t.bytes) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", b);
                line += (line.empty() ? "" : " ") + std::string(hex);
            }
            writes.push_back(line);
        }
        return writes;
    }
};

TEST_F(KsClientTest, FindsTheTunerFilterWithItsTwoOutputPinsAndMediums) {
    std::vector<ks::Filter> tuners = ks::find_filters(KSCATEGORY_TVTUNER);
    ASSERT_EQ(tuners.size(), 1u);
    const ks::FilterDescription& d = tuners[0].description();
    EXPECT_TRUE(ks::same_guid(d.category, KSCATEGORY_TVTUNER));
    EXPECT_EQ(d.driver, "plimtor");
    EXPECT_EQ(d.device, "tuner");
    ASSERT_EQ(d.pins.size(), 2u);
    const GUID* sets[] = {&kTunerVideo, &kTunerAudio};
    for (ULONG i = 0; i < 2; ++i) {
        EXPECT_EQ(d.pins[i].index, i);
        EXPECT_EQ(d.pins[i].direction, ks::PinDirection::Output);
        EXPECT_TRUE(ks::same_guid(d.pins[i].medium.Set, *sets[i])) << i;
        EXPECT_EQ(d.pins[i].medium.Id, 0u);
        EXPECT_EQ(d.pins[i].medium.Flags, 0u);
    }
    EXPECT_TRUE(tuners[0].present());
}

// The card starts the crossbar's device first, so its filter is registered
// before the tuner's.
TEST_F(KsClientTest, AllFiltersListsEveryCategoryInRegistrationOrder) {
    std::vector<ks::Filter> all = ks::all_filters();
    ASSERT_FALSE(all.empty());
    std::size_t crossbars = ks::find_filters(KSCATEGORY_CROSSBAR).size();
    EXPECT_EQ(all.size(), 1 + crossbars);
    EXPECT_EQ(crossbars, machine_->device("crossbar") ? 1u : 0u);
    EXPECT_TRUE(ks::same_guid(all.back().description().category, KSCATEGORY_TVTUNER));
    if (crossbars == 1) {
        EXPECT_TRUE(ks::same_guid(all[0].description().category, KSCATEGORY_CROSSBAR));
    }
}

TEST_F(KsClientTest, TheTunerVideoOutputJoinsTheCrossbarTunerInputWhenBothAreThere) {
    std::vector<ks::FilterDescription> filters;
    for (const ks::Filter& f : ks::all_filters())
        filters.push_back(f.description());
    ks::Graph graph = ks::join_by_medium(filters);
    if (!machine_->device("crossbar")) {
        EXPECT_TRUE(graph.connections.empty());
        EXPECT_EQ(graph.unmatched, (std::vector<ks::PinRef>{{0, 0}, {0, 1}}));
        return;
    }
    // The crossbar's filter comes first (its device starts first).
    ASSERT_EQ(graph.connections.size(), 1u);
    EXPECT_EQ(graph.connections[0].from, (ks::PinRef{1, 0}));
    EXPECT_EQ(graph.connections[0].to, (ks::PinRef{0, 1}));
    EXPECT_TRUE(ks::same_guid(graph.connections[0].medium.Set, kTunerVideo));
    // The TV audio medium is carried by no crossbar pin.
    EXPECT_NE(std::find(graph.unmatched.begin(), graph.unmatched.end(), ks::PinRef{1, 1}),
              graph.unmatched.end());
}

TEST_F(KsClientTest, CapsComeBackWholeWithTheSetAndIdFilled) {
    auto caps = tuner().caps();
    ASSERT_EQ(caps.status, STATUS_SUCCESS);
    EXPECT_EQ(caps.bytes, sizeof(KSPROPERTY_TUNER_CAPS_S));
    EXPECT_TRUE(ks::same_guid(caps.record.Property.Set, PROPSETID_TUNER));
    EXPECT_EQ(caps.record.Property.Id, static_cast<ULONG>(KSPROPERTY_TUNER_CAPS));
    EXPECT_EQ(caps.record.ModesSupported, 17u);
    EXPECT_TRUE(ks::same_guid(caps.record.VideoMedium.Set, kTunerVideo));
    EXPECT_TRUE(ks::same_guid(caps.record.TVAudioMedium.Set, kTunerAudio));
    EXPECT_TRUE(ks::same_guid(caps.record.RadioAudioMedium.Set, GUID_NULL));
}

TEST_F(KsClientTest, ModeCapsAnswerForTheCurrentModeAndSayWhichInTheProperty) {
    auto tv = tuner().mode_caps(KSPROPERTY_TUNER_MODE_ATSC);
    ASSERT_EQ(tv.status, STATUS_SUCCESS);
    EXPECT_EQ(tv.property.Mode, static_cast<ULONG>(KSPROPERTY_TUNER_MODE_TV));
    EXPECT_EQ(tv.record.Strategy, static_cast<ULONG>(KS_TUNER_STRATEGY_PLL));
    EXPECT_EQ(tv.record.MinFrequency, 55'250'000u);
    EXPECT_EQ(tv.record.MaxFrequency, 801'250'000u);
    EXPECT_EQ(tv.record.NumberOfInputs, 2u);

    ASSERT_EQ(tuner().set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(tuner().mode().record.Mode, static_cast<ULONG>(KSPROPERTY_TUNER_MODE_ATSC));
    auto atsc = tuner().mode_caps(KSPROPERTY_TUNER_MODE_ATSC);
    EXPECT_EQ(atsc.property.Mode, static_cast<ULONG>(KSPROPERTY_TUNER_MODE_ATSC));
    EXPECT_EQ(atsc.record.Strategy, static_cast<ULONG>(KS_TUNER_STRATEGY_DRIVER_TUNES));
}

TEST_F(KsClientTest, AFrequencySetGoesToTheTunerModuleAndTheStatusShowsIt) {
    auto set = tuner().set_frequency(61'250'000);
    ASSERT_EQ(set.status, STATUS_SUCCESS);
    EXPECT_EQ(tuner_writes(), (std::vector<std::string>{"06 B0 CE A3", "06 B0 8E A3"}));
    machine_->run_for(150 * hk::kMillisecond);
    auto status = tuner().status();
    ASSERT_EQ(status.status, STATUS_SUCCESS);
    EXPECT_EQ(status.record.CurrentFrequency, 61'250'000u);
    EXPECT_EQ(status.record.Busy, 0u);
    EXPECT_EQ(tuner().frequency().record.Frequency, 61'250'000u);
}

TEST_F(KsClientTest, TheInputTakesEffectAtTheNextFrequency) {
    ASSERT_EQ(tuner().set_input(1).status, STATUS_SUCCESS);
    EXPECT_EQ(tuner().input().record.InputIndex, 1u);
    EXPECT_TRUE(tuner_writes().empty());
    ASSERT_EQ(tuner().set_frequency(61'250'000).status, STATUS_SUCCESS);
    EXPECT_EQ(tuner_writes().front(), "06 B0 CE A2"); // inside connector, TV
}

TEST_F(KsClientTest, TheClassDriverAnswersRequestsTheFilterDoesNotPublish) {
    ks::Filter filter = tuner().filter();
    auto other_set = filter.get<KSPROPERTY_TUNER_MODE_S>(PROPSETID_VIDCAP_CROSSBAR, 0);
    EXPECT_EQ(other_set.status, STATUS_NOT_FOUND);
    auto unknown_id = filter.get<KSPROPERTY_TUNER_MODE_S>(PROPSETID_TUNER, 42);
    EXPECT_EQ(unknown_id.status, STATUS_NOT_FOUND);
    KSPROPERTY_TUNER_CAPS_S caps{};
    EXPECT_EQ(filter.set(PROPSETID_TUNER, KSPROPERTY_TUNER_CAPS, caps).status, STATUS_NOT_FOUND);
}

TEST_F(KsClientTest, AFilterWhoseDeviceIsGoneAnswersNoSuchDevice) {
    ks::Tuner t = tuner();
    machine_->shutdown();
    EXPECT_FALSE(t.filter().present());
    EXPECT_TRUE(ks::find_filters(KSCATEGORY_TVTUNER).empty());
    EXPECT_EQ(t.caps().status, STATUS_NO_SUCH_DEVICE);
}

} // namespace
