// The tuner property set as an application sees it.
#include "tests/tuner/tuner_fixture.h"

#include <gmock/gmock.h>

#include <cstring>

using ::testing::HasSubstr;

namespace {

bool property_same_guid(const GUID& a, const GUID& b) {
    return RtlEqualMemory(&a, &b, sizeof(GUID));
}

constexpr GUID kPropertyVideoMedium = {
    0xA19DC0E0, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID kPropertyAudioMedium = {
    0xA19DC0E1, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

} // namespace

class TunerCapsTest : public TunerTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(TunerCapsTest, CapsCarryTheModesAndBothPinMediums) {
    driver_data_->set_dword("TunerType", GetParam());
    start();
    KSPROPERTY_TUNER_CAPS_S caps;
    std::memset(&caps, 0xCC, sizeof caps);
    sc::Reply reply = get(KSPROPERTY_TUNER_CAPS, caps);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_TUNER_CAPS_S));
    EXPECT_EQ(caps.ModesSupported, GetParam() == 5 ? 17u : 1u);
    EXPECT_TRUE(property_same_guid(caps.VideoMedium.Set, kPropertyVideoMedium));
    EXPECT_EQ(caps.VideoMedium.Id, 0u);
    EXPECT_EQ(caps.VideoMedium.Flags, 0u);
    EXPECT_TRUE(property_same_guid(caps.TVAudioMedium.Set, kPropertyAudioMedium));
    EXPECT_EQ(caps.TVAudioMedium.Id, 0u);
    EXPECT_EQ(caps.TVAudioMedium.Flags, 0u);
    EXPECT_TRUE(property_same_guid(caps.RadioAudioMedium.Set, GUID_NULL));
    EXPECT_EQ(caps.RadioAudioMedium.Id, 0u);
    EXPECT_EQ(caps.RadioAudioMedium.Flags, 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, TunerCapsTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));

namespace {

struct ModeCapsCase {
    ULONG type;
    ULONG standards;
    ULONG inputs;
};

void PrintTo(const ModeCapsCase& c, std::ostream* os) {
    *os << "type " << c.type;
}

} // namespace

class TunerModeCapsTest : public TunerTest, public ::testing::WithParamInterface<ModeCapsCase> {};

TEST_P(TunerModeCapsTest, ModeCapsDescribeTheCurrentModeWhateverWasAsked) {
    driver_data_->set_dword("TunerType", GetParam().type);
    start();
    KSPROPERTY_TUNER_MODE_CAPS_S property{};
    property.Mode = KSPROPERTY_TUNER_MODE_ATSC;
    KSPROPERTY_TUNER_MODE_CAPS_S data{};
    data.Mode = 0x77;
    sc::Reply reply =
        adapter_->get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE_CAPS, property, data);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_TUNER_MODE_CAPS_S));
    EXPECT_EQ(property.Mode, 1u) << "the request is rewritten to the mode answered for";
    EXPECT_EQ(data.Mode, 0x77u) << "the data buffer's mode is left as it came";
    EXPECT_EQ(data.StandardsSupported, GetParam().standards);
    EXPECT_EQ(data.MinFrequency, 55250000u);
    EXPECT_EQ(data.MaxFrequency, 801250000u);
    EXPECT_EQ(data.TuningGranularity, 62500u);
    EXPECT_EQ(data.NumberOfInputs, GetParam().inputs);
    EXPECT_EQ(data.SettlingTime, 150u);
    EXPECT_EQ(data.Strategy, static_cast<ULONG>(KS_TUNER_STRATEGY_PLL));
}

INSTANTIATE_TEST_SUITE_P(Types, TunerModeCapsTest,
                         ::testing::Values(ModeCapsCase{1, 0x1, 1}, ModeCapsCase{2, 0x2, 1},
                                           ModeCapsCase{3, 0x10, 1}, ModeCapsCase{4, 0x100, 1},
                                           ModeCapsCase{5, 0x1, 2}));

namespace {

struct StartIfCase {
    ULONG type;
    ULONG mode;          // TunerMode in the registry
    ULONG strategy;      // MODE_CAPS at start
    const char* divider; // the first PLL write's divider bytes for 55.25 MHz; "" not tuned
};

void PrintTo(const StartIfCase& c, std::ostream* os) {
    *os << "type " << c.type << " mode " << c.mode;
}

} // namespace

class TunerStartIfTest : public TunerTest, public ::testing::WithParamInterface<StartIfCase> {};

// The intermediate frequency shows in the divider: TV (f + IF) / 62.5 kHz,
// ATSC (f + 1.753 MHz + IF) / 62.5 kHz.
TEST_P(TunerStartIfTest, TheTypeAndModeAtStartSetTheIntermediateFrequencyAndStrategy) {
    const StartIfCase& c = GetParam();
    driver_data_->set_dword("TunerType", c.type);
    driver_data_->set_dword("TunerMode", c.mode);
    start();
    KSPROPERTY_TUNER_MODE_CAPS_S data{};
    ASSERT_EQ(get(KSPROPERTY_TUNER_MODE_CAPS, data).status, STATUS_SUCCESS);
    EXPECT_EQ(data.Strategy, c.strategy);
    if (*c.divider == '\0')
        return;
    tuner_status_ = TUNER_LOCKED;
    clear_bus();
    ASSERT_EQ(set_frequency(55250000).status, STATUS_SUCCESS);
    const std::vector<std::string> writes = pll_writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].substr(0, 10), std::string("W C2 ") + c.divider);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TunerStartIfTest,
    ::testing::Values(
        StartIfCase{1, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "06 50"}, // 45.75 MHz
        StartIfCase{2, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "07 20"}, // 58.75 MHz
        StartIfCase{3, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "05 E2"}, // 38.875 MHz
        StartIfCase{4, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "05 E2"}, // 38.875 MHz
        StartIfCase{5, KSPROPERTY_TUNER_MODE_TV, KS_TUNER_STRATEGY_PLL, "06 50"}, // 45.75 MHz
        StartIfCase{5, KSPROPERTY_TUNER_MODE_ATSC, KS_TUNER_STRATEGY_DRIVER_TUNES, "06 50"}, // 44
        // Only the ATSC-capable type leaves the PLL strategy, in any mode but TV.
        StartIfCase{1, KSPROPERTY_TUNER_MODE_ATSC, KS_TUNER_STRATEGY_PLL, ""},
        StartIfCase{5, 2, KS_TUNER_STRATEGY_DRIVER_TUNES, ""}));

TEST_F(TunerTest, ThePhilips1236DStrategyFollowsTheMode) {
    start();
    auto strategy = [this] {
        KSPROPERTY_TUNER_MODE_CAPS_S data{};
        EXPECT_EQ(get(KSPROPERTY_TUNER_MODE_CAPS, data).status, STATUS_SUCCESS);
        return data.Strategy;
    };
    EXPECT_EQ(strategy(), static_cast<ULONG>(KS_TUNER_STRATEGY_PLL));
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(strategy(), static_cast<ULONG>(KS_TUNER_STRATEGY_DRIVER_TUNES));
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    EXPECT_EQ(strategy(), static_cast<ULONG>(KS_TUNER_STRATEGY_PLL));
}

TEST_F(TunerTest, SettingTheStandardIsAcceptedAndChangesNothing) {
    start();
    KSPROPERTY_TUNER_STANDARD_S standard{};
    standard.Standard = KS_AnalogVideo_PAL_B;
    EXPECT_EQ(set(KSPROPERTY_TUNER_STANDARD, standard).status, STATUS_SUCCESS);
    KSPROPERTY_TUNER_STANDARD_S answer{};
    sc::Reply reply = get(KSPROPERTY_TUNER_STANDARD, answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_TUNER_STANDARD_S));
    EXPECT_EQ(answer.Standard, static_cast<ULONG>(KS_AnalogVideo_NTSC_M));
}

TEST_F(TunerTest, SettingTheCurrentModeStillRunsTheModeChange) {
    start(0);
    hk::clear_debug_log();
    EXPECT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerSetTunerMode()\n"));
    EXPECT_THAT(log(), HasSubstr("plimtor: Tuner Input = outside connector, Tuner Mode = TV\n"));
}

TEST_F(TunerTest, TheFrequencyReadsBackAsTheLastOneTuned) {
    start();
    EXPECT_EQ(get_frequency(), 0u);
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    EXPECT_EQ(get_frequency(), 61250000u);
    KSPROPERTY_TUNER_FREQUENCY_S data{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_FREQUENCY, data).bytes, sizeof(KSPROPERTY_TUNER_FREQUENCY_S));
}

// ---------------------------------------------------------------- status

namespace {

struct StatusCase {
    UCHAR status_byte;
    ULONG mode;
    ULONG busy;
    LONG offset;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << "byte " << static_cast<int>(c.status_byte) << " mode " << c.mode;
}

} // namespace

class TunerStatusTest : public TunerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(TunerStatusTest, StatusComesFromTheTunersStatusByte) {
    const StatusCase& c = GetParam();
    driver_data_->set_dword("TunerMode", c.mode);
    start();
    tuner_status_ = c.status_byte;
    ASSERT_EQ(set_frequency(c.mode == 16 ? 57000000 : 61250000).status, STATUS_SUCCESS);
    clear_bus();

    KSPROPERTY_TUNER_STATUS_S status;
    std::memset(&status, 0xCC, sizeof status);
    sc::Reply reply = get(KSPROPERTY_TUNER_STATUS, status);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_TUNER_STATUS_S));
    EXPECT_EQ(status.Busy, c.busy);
    EXPECT_EQ(static_cast<LONG>(status.PLLOffset), c.offset);
    EXPECT_EQ(status.CurrentFrequency, c.mode == 16 ? 57000000u : 61250000u);
    if (c.mode == 16) {
        EXPECT_EQ(status.SignalStrength, 0u) << "no demodulator lock to report";
    } else {
        EXPECT_EQ(status.SignalStrength, 0xCCCCCCCCu) << "not written in TV mode";
    }
    char read[16];
    std::snprintf(read, sizeof read, "R C3 %02X", c.status_byte);
    std::vector<std::string> expected = {read};
    if (c.mode == 16) {
        // Then the demodulator's lock: its mode register (this fake answers
        // every read with the same byte, which names no 8VSB program), then
        // the QAM lock register.
        char answer[16];
        std::snprintf(answer, sizeof answer, "R 15 %02X", c.status_byte);
        expected.insert(expected.end(), {"W 14 01", answer, "W 14 B1", answer});
    }
    EXPECT_EQ(bus(), expected);
}

INSTANTIATE_TEST_SUITE_P(StatusBytes, TunerStatusTest,
                         ::testing::Values(StatusCase{0x00, 1, 1, 0}, StatusCase{0x05, 1, 1, 0},
                                           StatusCase{0x40, 1, 0, -2}, StatusCase{0x41, 1, 0, -1},
                                           StatusCase{0x42, 1, 0, 0}, StatusCase{0x43, 1, 0, 1},
                                           StatusCase{0x44, 1, 0, 2}, StatusCase{0x45, 1, 0, 2},
                                           StatusCase{0x47, 1, 0, 2}, StatusCase{0xCF, 1, 0, 2},
                                           StatusCase{0x45, 16, 0, 0}, StatusCase{0x05, 16, 1, 0}));

TEST_F(TunerTest, AFailedStatusReadIsReportedAndReadsAsUnlocked) {
    start(0);
    tuner_status_ = TUNER_LOCKED | 0x04;
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    hk::clear_debug_log();
    fake::i2c_script().access_result = [](int, const I2CAccessBlock&) -> ULONG { return 1; };
    KSPROPERTY_TUNER_STATUS_S status{};
    EXPECT_EQ(get(KSPROPERTY_TUNER_STATUS, status).status, STATUS_SUCCESS);
    EXPECT_EQ(status.Busy, 1u);
    EXPECT_EQ(status.PLLOffset, 0u);
    EXPECT_EQ(status.CurrentFrequency, 61250000u);
    EXPECT_THAT(log(), HasSubstr("I2CRead() write i2cAccess failed\n"));
    EXPECT_THAT(log(), HasSubstr("plimtor: I2CRead() failed\n"));
}

// ---------------------------------------------------------------- the driver's own checks

TEST_F(TunerTest, AnotherPropertySetIsRefusedBeforeAnyHandler) {
    start(0);
    hk::clear_debug_log();
    clear_bus();
    for (sc::Verb verb : {sc::Verb::Get, sc::Verb::Set}) {
        KSPROPERTY_TUNER_FREQUENCY_S property{};
        property.Property.Set = PROPSETID_VIDCAP_CROSSBAR;
        property.Property.Id = KSPROPERTY_TUNER_FREQUENCY;
        KSPROPERTY_TUNER_FREQUENCY_S data{};
        data.Frequency = 61250000;
        sc::Reply reply =
            adapter_->property_unchecked(verb, 0, &property, sizeof property, &data, sizeof data);
        EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
        EXPECT_EQ(reply.bytes, 0u);
    }
    EXPECT_THAT(log(), ::testing::MatchesRegex(
                           "plimtor: AdapterGetProperty unrecognized GUID: pSrb\\([0-9a-f]+\\), "
                           "pSPD->Property->Set\\(6a2e0640\\)\n"
                           "plimtor: AdapterSetProperty unrecognized GUID: pSrb\\([0-9a-f]+\\), "
                           "pSPD->Property->Set\\(6a2e0640\\)\n"));
    EXPECT_TRUE(fake::i2c_calls().empty()) << "nothing was tuned";
    EXPECT_EQ(get_frequency(), 0u);
}

TEST_F(TunerTest, UnservedPropertyIdsAreNotImplemented) {
    start(0);
    hk::clear_debug_log();
    KSPROPERTY_TUNER_CAPS_S property{};
    property.Property.Set = PROPSETID_TUNER;
    property.Property.Id = KSPROPERTY_TUNER_IF_MEDIUM;
    KSPROPERTY_TUNER_CAPS_S data{};
    sc::Reply reply = adapter_->property_unchecked(sc::Verb::Get, 0, &property, sizeof property,
                                                   &data, sizeof data);
    EXPECT_EQ(reply.status, STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(reply.bytes, 0u);

    property.Property.Id = KSPROPERTY_TUNER_CAPS;
    reply = adapter_->property_unchecked(sc::Verb::Set, 0, &property, sizeof property, &data,
                                         sizeof data);
    EXPECT_EQ(reply.status, STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(log(), "plimtor: AdapterGetTunerProperty( <other> 0x00000007 )"
                     "plimtor: AdapterSetTunerProperty( <other> 0x00000000 )");
}
