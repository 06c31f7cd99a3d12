// Tuner settings read from "DriverData" at initialization, seen through what
// they decide: the tuner's bus address and PLL bytes, the standards, modes,
// input and mode the property set reports; and the input written back.
#include "tests/tuner/tuner_fixture.h"

#include <gmock/gmock.h>

#include <functional>

using ::testing::HasSubstr;

namespace {

struct RegistryCase {
    const char* name;
    std::function<void(hk::RegistryKey& driver_key, hk::RegistryKey& data)> edit;
    // What a 61.25 MHz request in the starting mode writes first.
    const char* first_pll_write;
    ULONG standards;
    ULONG modes;
    ULONG input;
    ULONG mode;
    const char* message;
};

void PrintTo(const RegistryCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kDefaultsLine = "plimtor: TunerSetDefaultValues(): defaulting to NTSC-M, Temic, "
                                  "I2C addr 0xC2, TV Mode, tuner input 0\n";

std::vector<RegistryCase> registry_cases() {
    return {
        {"TheCardsOwnSettings", [](hk::RegistryKey&, hk::RegistryKey&) {}, "W C2 06 B0 CE A3", 0x1,
         17, 0, 1, "plimtor: Tuner Input = outside connector, Tuner Mode = TV\n"},
        {"NoDriverDataKey",
         [](hk::RegistryKey& key, hk::RegistryKey&) { key.delete_subkey("DriverData"); },
         // NTSC-M (IF 45.75 MHz) on the common band words, at 0xC2
         "W C2 06 B0 CE A0", 0x1, 1, 0, 1,
         "plimtor: TunerReadRegistryValues(): OpenDriverKey() failed\n"},
        {"AddressMissingAfterTypeAndBrand",
         [](hk::RegistryKey&, hk::RegistryKey& d) {
             d.set_dword("TunerType", 3);
             d.set_dword("TunerBrand", 1);
             d.delete_value("TunerI2CAddress");
             d.set_dword("TunerInput", 1);
         },
         "W C2 06 B0 CE A0", 0x1, 1, 1, 1,
         "plimtor: TunerReadRegistryValues(): GetRegistryValue(TunerI2CAddress) failed\n"},
        {"OnlyModeMissing",
         [](hk::RegistryKey&, hk::RegistryKey& d) {
             d.set_dword("TunerType", 3);
             d.set_dword("TunerBrand", 1);
             d.set_dword("TunerI2CAddress", 0xC0);
             d.set_dword("TunerInput", 1);
             d.delete_value("TunerMode");
         },
         "W C2 06 B0 CE A0", 0x1, 1, 0, 1,
         "plimtor: TunerReadRegistryValues(): GetRegistryValue(TunerMode) failed\n"},
        {"AddressCountsByItsFirstByte",
         [](hk::RegistryKey&, hk::RegistryKey& d) { d.set_dword("TunerI2CAddress", 0x1C0); },
         "W C0 06 B0 CE A3", 0x1, 17, 0, 1, ""},
        {"TypeCountsByItsFirstByte",
         [](hk::RegistryKey&, hk::RegistryKey& d) {
             d.set_dword("TunerType", 0x105);
             d.set_dword("TunerBrand", 1);
         },
         "W C2 06 B0 8E 02", 0x1, 17, 0, 1, ""},
        {"TypeLongerThanTenBytesCountsAsMissing",
         [](hk::RegistryKey&, hk::RegistryKey& d) { d.set_string("TunerType", "NTSC-M-J"); },
         // The defaults come in at the first value; the rest are read after.
         "W C2 06 B0 CE A3", 0x1, 1, 0, 1,
         "plimtor: TunerReadRegistryValues(): GetRegistryValue(TunerType) failed\n"},
        {"PalTunerOnItsOwnBandWords",
         [](hk::RegistryKey&, hk::RegistryKey& d) {
             d.set_dword("TunerType", 3);
             d.set_dword("TunerBrand", 3);
         },
         // IF 38.875 MHz: (61.25 + 38.875) MHz / 62.5 kHz = 1602
         "W C2 06 42 C2 14", 0x10, 1, 0, 1, ""},
        {"ShortValuesPickUpNothingStale",
         [](hk::RegistryKey&, hk::RegistryKey& d) {
             d.set_value("TunerType", hk::RegistryValue::binary({4}));
             d.set_value("TunerBrand", hk::RegistryValue::binary({1}));
         },
         // PAL-I, brand 1: a one-byte brand is brand 1, not 1 plus leftovers
         "W C2 06 42 8E 02", 0x100, 1, 0, 1, ""},
        {"RegisteredInAtscOnTheInsideConnector",
         [](hk::RegistryKey&, hk::RegistryKey& d) {
             d.set_dword("TunerInput", 1);
             d.set_dword("TunerMode", 16);
         },
         // (61.25 + 1.753 + 44) MHz / 62.5 kHz = 1712
         "W C2 06 B0 CE A0", 0x1, 17, 1, 16,
         "plimtor: Tuner Input = inside connector, Tuner Mode = ATSC\n"},
    };
}

} // namespace

class TunerRegistryTest : public TunerTest, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(TunerRegistryTest, SettingsDecideWhatTheDeviceDoes) {
    const RegistryCase& c = GetParam();
    c.edit(*driver_key_, *driver_data_);
    start(1);
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr(c.message));

    clear_bus();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    ASSERT_FALSE(pll_writes().empty());
    EXPECT_EQ(pll_writes()[0], c.first_pll_write);

    KSPROPERTY_TUNER_STANDARD_S standard{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_STANDARD, standard).status, STATUS_SUCCESS);
    EXPECT_EQ(standard.Standard, c.standards);
    KSPROPERTY_TUNER_CAPS_S caps{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_CAPS, caps).status, STATUS_SUCCESS);
    EXPECT_EQ(caps.ModesSupported, c.modes);
    KSPROPERTY_TUNER_INPUT_S input{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_INPUT, input).status, STATUS_SUCCESS);
    EXPECT_EQ(input.InputIndex, c.input);
    EXPECT_EQ(get_mode(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Settings, TunerRegistryTest, ::testing::ValuesIn(registry_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerTest, AFailedReadResetsAllFiveSettingsAndSaysSoAtDetailLevel) {
    driver_data_->delete_value("TunerBrand");
    start(1);
    EXPECT_THAT(log(), HasSubstr(std::string("plimtor: TunerReadRegistryValues(): "
                                             "GetRegistryValue(TunerBrand) failed\n") +
                                 kDefaultsLine));
    // Brand and type went back to their defaults; the later values were read.
    clear_bus();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    EXPECT_EQ(pll_writes()[0], "W C2 06 B0 CE A0");

    // At trace level the failure shows, the defaults line does not.
    stop_and_unload();
    hk::clear_debug_log();
    start(0);
    EXPECT_THAT(log(), HasSubstr("GetRegistryValue(TunerBrand) failed\n"));
    EXPECT_THAT(log(), ::testing::Not(HasSubstr("TunerSetDefaultValues")));
}

TEST_F(TunerTest, ChangingTheInputOfAPhilips1236DStoresIt) {
    start(1);
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_input(1).status, STATUS_SUCCESS);
    EXPECT_EQ(driver_data_->get_dword("TunerInput"), 1u);
    EXPECT_EQ(driver_data_->get_value("TunerInput")->type, static_cast<ULONG>(REG_DWORD));
    EXPECT_TRUE(fake::i2c_calls().empty()) << "the tuner is not reprogrammed";
    EXPECT_EQ(log(), "plimtor: TunerSetTunerInput\n"
                     "plimtor: Philips 1236 tuner\n"
                     "plimtor: TunerSetPhilips1236DCntrlBytes\n"
                     "plimtor: ulTunerInput = 1\n"
                     "plimtor: ulTunerMode  = 1\n"
                     "plimtor: Tuner Input = inside connector, Tuner Mode = TV\n");

    // The new band words take effect at the next frequency request.
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    EXPECT_EQ(pll_writes()[0], "W C2 06 B0 CE A2");
}

TEST_F(TunerTest, ChangingTheInputOfAnotherBrandTouchesNeitherTunerNorRegistry) {
    driver_data_->set_dword("TunerBrand", 1);
    start(1);
    hk::clear_debug_log();
    clear_bus();
    ASSERT_EQ(set_input(1).status, STATUS_SUCCESS);
    EXPECT_EQ(driver_data_->get_dword("TunerInput"), 0u);
    EXPECT_TRUE(fake::i2c_calls().empty());
    EXPECT_EQ(log(), "plimtor: TunerSetTunerInput\n");
    KSPROPERTY_TUNER_INPUT_S input{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_INPUT, input).status, STATUS_SUCCESS);
    EXPECT_EQ(input.InputIndex, 1u) << "the input is stored all the same";
}

TEST_F(TunerTest, AnInputWithoutBandWordsKeepsTheWordsAndIsStoredAsGiven) {
    start(0);
    hk::clear_debug_log();
    ASSERT_EQ(set_input(2).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr("plimtor: Tuner Input/Tuner Mode values error\n"));
    EXPECT_EQ(driver_data_->get_dword("TunerInput"), 2u);
    clear_bus();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    EXPECT_EQ(pll_writes()[0], "W C2 06 B0 CE A3") << "the outside-connector words stay";
}
