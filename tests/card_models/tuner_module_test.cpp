// The tuner module model on the card's bus: the PLL write the driver sends,
// the oscillator it sets, lock after a settling time that follows the charge
// pump and the band, the status byte's lock bit and AFC window, and which
// connector and path the band byte selects.
#include "card/chips/tuner_module.h"

#include "card/air/channel_plan.h"

#include "model_fixture.h"

#include <limits>
#include <memory>
#include <vector>

namespace {

using card::Connector;
using card::Modulation;
using card::SignalPath;
using card::Station;
using modeltest::BusClient;
using modeltest::wait_for;

constexpr std::uint8_t kTuner = 0xC2;
constexpr hk::VirtualTime ms = hk::kMillisecond;

const std::uint32_t kChannel2 = *card::channel_frequency(2);
const std::uint32_t kChannel3 = *card::channel_frequency(3);

Station station(const char* name, std::uint32_t frequency, Modulation modulation,
                Connector connector, double level = 0) {
    Station s;
    s.name = name;
    s.frequency = frequency;
    s.modulation = modulation;
    s.connector = connector;
    s.level_dbmv = level;
    return s;
}

// Channel 2 carries 8VSB outside; channel 3 analog outside and 8VSB inside.
card::Air test_air() {
    card::Air air;
    air.add(station("OUT-2", kChannel2, Modulation::Vsb8, Connector::Outside, -10));
    air.add(station("OUT-3", kChannel3, Modulation::Analog, Connector::Outside, 6));
    air.add(station("IN-3", kChannel3, Modulation::Vsb8, Connector::Inside, -4));
    return air;
}

class TunerModuleTest : public modeltest::ModelTest {
  protected:
    void SetUp() override { install(test_air()); }

    void install(card::Air air, card::TunerModuleSettings settings = {}) {
        card_ = std::make_unique<card::Card>();
        tuner_ = &card_->add_device<card::TunerModule>(
            settings.address, std::make_shared<const card::Air>(std::move(air)), settings);
        bus_ = std::make_unique<BusClient>(*card_);
    }

    bool program(const std::vector<std::uint8_t>& bytes) { return bus_->write(kTuner, bytes); }
    std::uint8_t status() {
        auto byte = bus_->read(kTuner);
        EXPECT_TRUE(byte.has_value());
        return byte.value_or(0);
    }
    // The end of the last transaction: when the module latched a write.
    hk::VirtualTime last_write_end() const { return tuner_->last_pll_write()->time; }

    card::TunerModule* tuner_ = nullptr;
    std::unique_ptr<BusClient> bus_;
};

// ------------------------------------------------------------ the PLL write

struct PllExample {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint16_t divider;
    std::uint32_t lo;
    Connector connector;
    SignalPath path;
    std::int64_t tuned;
    const char* station;
};

class PllExampleTest : public TunerModuleTest, public ::testing::WithParamInterface<PllExample> {};

TEST_P(PllExampleTest, SetsTheOscillatorInputAndPath) {
    const PllExample& e = GetParam();
    ASSERT_TRUE(program(e.bytes));
    wait_for(10 * ms);

    const auto write = tuner_->last_pll_write();
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(write->bytes.begin(), write->bytes.end()), e.bytes);
    EXPECT_EQ(tuner_->divider(), e.divider);
    EXPECT_EQ(tuner_->lo_frequency(), e.lo);
    const card::Reception seen = tuner_->reception();
    EXPECT_TRUE(seen.locked);
    EXPECT_EQ(seen.connector, e.connector);
    EXPECT_EQ(seen.path, e.path);
    EXPECT_EQ(seen.tuned_frequency, e.tuned);
    ASSERT_TRUE(seen.station.has_value());
    EXPECT_EQ(seen.station->name, e.station);
    EXPECT_EQ(seen.offset_hz, 0);
    EXPECT_TRUE(seen.path_matches);
    EXPECT_EQ(status(), card::kStatusLocked | card::kAfcOnFrequency);
}

INSTANTIATE_TEST_SUITE_P(
    DriverExamples, PllExampleTest,
    ::testing::Values(
        // 61.25 MHz in TV mode on the outside connector: N = (61.25 + 45.75) / 0.0625.
        PllExample{"TvChannel3Outside",
                   {0x06, 0xB0, 0xCE, 0xA3},
                   1712,
                   107'000'000,
                   Connector::Outside,
                   SignalPath::Analog,
                   61'250'000,
                   "OUT-3"},
        // 55.25 MHz in ATSC mode, outside, low band: N = (55.25 + 1.753 + 44) / 0.0625.
        PllExample{"AtscChannel2Outside",
                   {0x06, 0x50, 0xCE, 0xA1},
                   1616,
                   101'000'000,
                   Connector::Outside,
                   SignalPath::Digital,
                   55'250'000,
                   "OUT-2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerModuleTest, PowersUpUnprogrammedAndUnlocked) {
    EXPECT_FALSE(tuner_->last_pll_write().has_value());
    EXPECT_FALSE(tuner_->lock_time().has_value());
    EXPECT_FALSE(tuner_->reception().station.has_value());
    EXPECT_EQ(status(), card::kAfcOnFrequency);
}

TEST_F(TunerModuleTest, BytesPastTheFourthAreNotAcknowledged) {
    EXPECT_FALSE(program({0x06, 0xB0, 0xCE, 0xA3, 0x00}));
    const auto transactions = card_->trace().transactions();
    ASSERT_FALSE(transactions.empty());
    EXPECT_EQ(transactions.back().acks, (std::vector<bool>{true, true, true, true, false}));
    // The four bytes that were taken still stand.
    EXPECT_EQ(tuner_->divider(), 1712);
    EXPECT_EQ(tuner_->pll_write_count(), 1u);
}

TEST_F(TunerModuleTest, DividerAloneMovesTheOscillatorAndKeepsControlAndBand) {
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    ASSERT_TRUE(program({0x06, 0x50}));
    EXPECT_EQ(tuner_->lo_frequency(), 101'000'000u);
    EXPECT_EQ(tuner_->pll_write_count(), 1u); // the last complete write is still the first
    EXPECT_EQ(tuner_->reception_at(hk::now() + 10 * ms).connector, Connector::Outside);
    EXPECT_EQ(tuner_->reception_at(hk::now() + 10 * ms).path, SignalPath::Analog);
}

// ------------------------------------------------------------ lock timing

struct LockCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<hk::VirtualTime> settling; // none: never locks
};

class LockTimingTest : public TunerModuleTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTimingTest, LocksAfterTheSettlingTimeInVirtualTime) {
    const LockCase& c = GetParam();
    ASSERT_TRUE(program(c.bytes));
    const hk::VirtualTime written = last_write_end();
    if (!c.settling) {
        EXPECT_FALSE(tuner_->lock_time().has_value());
        wait_for(1000 * ms);
        EXPECT_EQ(status() & card::kStatusLocked, 0);
        return;
    }
    ASSERT_TRUE(tuner_->lock_time().has_value());
    EXPECT_EQ(*tuner_->lock_time(), written + *c.settling);
    EXPECT_FALSE(tuner_->locked_at(written + *c.settling - 1));
    EXPECT_TRUE(tuner_->locked_at(written + *c.settling));

    // Over the bus: unlocked at the first read, locked once the time has passed.
    EXPECT_EQ(status() & card::kStatusLocked, 0);
    wait_for(written + *c.settling - hk::now());
    EXPECT_EQ(status() & card::kStatusLocked, card::kStatusLocked);
}

INSTANTIATE_TEST_SUITE_P(
    ChargePumpAndBand, LockTimingTest,
    ::testing::Values(
        LockCase{"FastChargePump", {0x06, 0xB0, 0xCE, 0xA3}, 5 * ms},
        LockCase{"SlowChargePump", {0x06, 0xB0, 0x8E, 0xA3}, 30 * ms},
        // Channel 3 on the mid and high bands: their oscillators do not go down to 107 MHz.
        LockCase{"MidBandCannotReachVhfLow", {0x06, 0xB0, 0xCE, 0x93}, std::nullopt},
        LockCase{"HighBandCannotReachVhfLow", {0x06, 0xB0, 0xCE, 0x33}, std::nullopt},
        // Channel 14 (LO 517 MHz) on the low band.
        LockCase{"LowBandCannotReachUhf", {0x20, 0x50, 0xCE, 0xA3}, std::nullopt},
        LockCase{"HighBandReachesUhf", {0x20, 0x50, 0xCE, 0x33}, 5 * ms},
        // A band byte that selects no band at all.
        LockCase{"NoBandSelected", {0x06, 0xB0, 0xCE, 0x03}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerModuleTest, OffBandSettlingIsASetting) {
    card::TunerModuleSettings settings;
    settings.off_band_lock_time = 80 * ms;
    install(test_air(), settings);
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0x33}));
    EXPECT_EQ(*tuner_->lock_time(), last_write_end() + 80 * ms);
}

// The driver's sequence: fast write, poll every millisecond until locked, then
// the same divider and band with the charge pump lowered.
TEST_F(TunerModuleTest, LoweringTheChargePumpKeepsTheLock) {
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    int polls = 0;
    while (polls < 200) {
        wait_for(1 * ms);
        ++polls;
        if (status() & card::kStatusLocked)
            break;
    }
    EXPECT_LT(polls, 200);
    const hk::VirtualTime locked_at = *tuner_->lock_time();
    ASSERT_TRUE(program({0x06, 0xB0, 0x8E, 0xA3}));
    EXPECT_EQ(*tuner_->lock_time(), locked_at);
    EXPECT_EQ(status() & card::kStatusLocked, card::kStatusLocked);
    EXPECT_EQ(tuner_->last_pll_write()->control, 0x8E);
}

TEST_F(TunerModuleTest, ANewDividerUnlocksUntilItSettles) {
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    wait_for(10 * ms);
    ASSERT_TRUE(program({0x06, 0x50, 0x8E, 0xA1}));
    EXPECT_EQ(*tuner_->lock_time(), last_write_end() + 30 * ms);
    EXPECT_EQ(status() & card::kStatusLocked, 0);
    EXPECT_FALSE(tuner_->reception().station.has_value());
}

TEST_F(TunerModuleTest, SwitchingOnlyInputOrPathDoesNotUnlock) {
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    wait_for(10 * ms);
    const hk::VirtualTime locked_at = *tuner_->lock_time();
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA0}));
    EXPECT_EQ(*tuner_->lock_time(), locked_at);
    EXPECT_EQ(tuner_->reception().connector, Connector::Inside);
}

// ------------------------------------------------------------ the AFC window

struct AfcCase {
    std::int64_t offset_hz; // of the station against the tuned 61.25 MHz
    std::uint8_t window;
    bool received;
};

class AfcWindowTest : public TunerModuleTest, public ::testing::WithParamInterface<AfcCase> {};

TEST_P(AfcWindowTest, StatusBitsTellWhereTheCarrierLies) {
    const AfcCase& c = GetParam();
    card::Air air;
    air.add(station("OFF", static_cast<std::uint32_t>(kChannel3 + c.offset_hz), Modulation::Analog,
                    Connector::Outside));
    install(std::move(air));
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    // Before lock there is no carrier to measure.
    EXPECT_EQ(status(), card::kAfcOnFrequency);
    wait_for(10 * ms);

    EXPECT_EQ(status(), card::kStatusLocked | c.window);
    const card::Reception seen = tuner_->reception();
    EXPECT_EQ(seen.station.has_value(), c.received);
    if (c.received) {
        EXPECT_EQ(seen.offset_hz, c.offset_hz);
    }
}

INSTANTIATE_TEST_SUITE_P(
    InSteps, AfcWindowTest,
    ::testing::Values(AfcCase{0, 2, true}, AfcCase{31'249, 2, true}, AfcCase{-31'249, 2, true},
                      AfcCase{31'250, 3, true}, AfcCase{62'500, 3, true}, AfcCase{93'750, 4, true},
                      AfcCase{250'000, 4, true}, AfcCase{-62'500, 1, true},
                      AfcCase{-93'750, 0, true}, AfcCase{-500'000, 0, true},
                      // Beyond the capture range nothing is received: the window rests at 2.
                      AfcCase{500'001, 2, false}, AfcCase{-3'000'000, 2, false}),
    [](const auto& info) {
        const std::int64_t o = info.param.offset_hz;
        return (o < 0 ? "Below" + std::to_string(-o) : "Above" + std::to_string(o)) + "Hz";
    });

// ------------------------------------------------------------ connector and path

struct SelectionCase {
    const char* name;
    std::uint8_t band;
    Connector connector;
    SignalPath path;
    const char* station;
    bool matches;
};

class SelectionTest : public TunerModuleTest,
                      public ::testing::WithParamInterface<SelectionCase> {};

// On channel 3 the analog and the digital path take the same divider (45.75
// MHz = 44 MHz + 1.75 MHz), so only the band byte's input and mode bits differ.
TEST_P(SelectionTest, BandByteChoosesConnectorAndPath) {
    const SelectionCase& c = GetParam();
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, c.band}));
    wait_for(10 * ms);
    const card::Reception seen = tuner_->reception();
    EXPECT_EQ(seen.connector, c.connector);
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(seen.tuned_frequency, kChannel3);
    ASSERT_TRUE(seen.station.has_value());
    EXPECT_EQ(seen.station->name, c.station);
    EXPECT_EQ(seen.path_matches, c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    InputAndModeBits, SelectionTest,
    ::testing::Values(
        SelectionCase{"OutsideTv", 0xA3, Connector::Outside, SignalPath::Analog, "OUT-3", true},
        SelectionCase{"OutsideAtsc", 0xA1, Connector::Outside, SignalPath::Digital, "OUT-3", false},
        SelectionCase{"InsideTv", 0xA2, Connector::Inside, SignalPath::Analog, "IN-3", false},
        SelectionCase{"InsideAtsc", 0xA0, Connector::Inside, SignalPath::Digital, "IN-3", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerModuleTest, ReceptionFollowsTheStationsLevelOverTime) {
    card::Air air;
    Station fading = station("FADING", kChannel3, Modulation::Analog, Connector::Outside, 0);
    fading.noise_dbmv = -40;
    fading.fade = card::Fade{1 * hk::kSecond, 1 * hk::kSecond, 20};
    fading.disappears_at = 3 * hk::kSecond;
    air.add(fading);
    install(std::move(air));
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    wait_for(10 * ms);

    EXPECT_DOUBLE_EQ(tuner_->reception().snr_db, 40);
    EXPECT_DOUBLE_EQ(tuner_->reception_at(hk::kSecond + hk::kSecond / 2).level_dbmv, -10);
    EXPECT_DOUBLE_EQ(tuner_->reception_at(2 * hk::kSecond).snr_db, 20);
    wait_for(3 * hk::kSecond - hk::now());
    EXPECT_FALSE(tuner_->reception().station.has_value());
    // The loop is still locked; only the carrier is gone.
    EXPECT_EQ(status(), card::kStatusLocked | card::kAfcOnFrequency);
}

// The drivers read the module at every byte, one moment after the other:
// each reading is the reception at its own time, across the lock, a fade's
// start and end and a disappearance, in order and out of order, and after
// the air is replaced or the oscillator moved.
TEST_F(TunerModuleTest, EachReadingIsTheReceptionAtItsTime) {
    card::Air air;
    Station fading = station("FADING", kChannel3, Modulation::Analog, Connector::Outside, 0);
    fading.noise_dbmv = -40;
    fading.fade = card::Fade{1 * hk::kSecond, 1 * hk::kSecond, 20};
    fading.disappears_at = 3 * hk::kSecond;
    air.add(fading);
    install(std::move(air));
    ASSERT_TRUE(program({0x06, 0xB0, 0xCE, 0xA3}));
    const hk::VirtualTime lock = *tuner_->lock_time();
    const double gone = -std::numeric_limits<double>::infinity();

    struct Reading {
        hk::VirtualTime time;
        bool locked;
        double level; // -infinity: no station received
    };
    const std::vector<Reading> in_order = {
        {lock - 1, false, gone},
        {lock, true, 0},
        {hk::kSecond - 1, true, 0},
        {hk::kSecond, true, 0},
        {hk::kSecond + hk::kSecond / 4, true, -5},
        {hk::kSecond + hk::kSecond / 4 + 1, true, -5 - 20.0 / (hk::kSecond)*1},
        {hk::kSecond + hk::kSecond / 2, true, -10},
        {2 * hk::kSecond, true, -20},
        {3 * hk::kSecond - 1, true, -20},
        {3 * hk::kSecond, true, gone},
        {4 * hk::kSecond, true, gone},
    };
    auto check = [&](const Reading& r, const char* order) {
        const card::Reception seen = tuner_->reception_at(r.time);
        EXPECT_EQ(seen.locked, r.locked) << order << " at " << r.time;
        EXPECT_EQ(seen.station.has_value(), r.level != gone) << order << " at " << r.time;
        if (seen.station) {
            EXPECT_NEAR(seen.level_dbmv, r.level, 1e-9) << order << " at " << r.time;
        }
        EXPECT_EQ(tuner_->status_at(r.time) & card::kStatusLocked,
                  r.locked ? card::kStatusLocked : 0)
            << order << " at " << r.time;
    };
    for (const Reading& r : in_order)
        check(r, "in order");
    for (auto r = in_order.rbegin(); r != in_order.rend(); ++r)
        check(*r, "backwards");
    for (std::size_t i = 0; i < in_order.size(); ++i)
        check(in_order[(i * 7) % in_order.size()], "shuffled");

    // Another air under a locked loop: its station, at once.
    card::Air other;
    other.add(station("OTHER", kChannel3, Modulation::Analog, Connector::Outside, 4));
    tuner_->set_air(std::make_shared<const card::Air>(std::move(other)));
    EXPECT_EQ(tuner_->reception_at(4 * hk::kSecond).station->name, "OTHER");
    EXPECT_DOUBLE_EQ(tuner_->reception_at(4 * hk::kSecond).level_dbmv, 4);

    // Another divider: unlocked until it settles, then the station there.
    wait_for(4 * hk::kSecond - hk::now());
    ASSERT_TRUE(program({0x06, 0x50, 0xCE, 0xA3}));
    const hk::VirtualTime relock = *tuner_->lock_time();
    EXPECT_FALSE(tuner_->reception_at(relock - 1).locked);
    EXPECT_TRUE(tuner_->reception_at(relock).locked);
    EXPECT_FALSE(tuner_->reception_at(relock).station.has_value()) << "nothing on channel 2";
}

TEST_F(TunerModuleTest, AnswersAtTheAddressOfItsSettings) {
    card::TunerModuleSettings settings;
    settings.address = 0xC0;
    install(test_air(), settings);
    EXPECT_FALSE(bus_->write(0xC2, {0x06, 0xB0, 0xCE, 0xA3}));
    EXPECT_TRUE(bus_->write(0xC0, {0x06, 0xB0, 0xCE, 0xA3}));
    EXPECT_EQ(tuner_->divider(), 1712);
}

} // namespace

namespace {

// The dividers the driver computes, TV: (f + 45.75 MHz) / 62.5 kHz; ATSC:
// (f + 1.753 MHz + 44 MHz) / 62.5 kHz, both truncated. On every channel of the
// plan the module is then tuned to the channel's own frequency on either path.
TEST_F(TunerModuleTest, DriverDividersTuneEveryChannelOnFrequency) {
    for (unsigned channel = card::kFirstChannel; channel <= card::kLastChannel; ++channel) {
        const std::uint64_t f = *card::channel_frequency(channel);
        const std::uint16_t tv = static_cast<std::uint16_t>((f + 45'750'000) / 62'500);
        const std::uint16_t atsc =
            static_cast<std::uint16_t>((f + 1'753'000 + 44'000'000) / 62'500);
        const std::uint8_t band = f < 160'000'000 ? 0xA0 : f <= 453'000'000 ? 0x90 : 0x30;
        for (auto [divider, path_bit] : {std::pair{tv, 0x02}, std::pair{atsc, 0x00}}) {
            ASSERT_TRUE(program({static_cast<std::uint8_t>(divider >> 8),
                                 static_cast<std::uint8_t>(divider & 0xFF), 0xCE,
                                 static_cast<std::uint8_t>(band | path_bit | 0x01)}));
            const card::Reception seen = tuner_->reception_at(hk::now() + 10 * ms);
            EXPECT_TRUE(seen.locked) << "channel " << channel;
            EXPECT_EQ(seen.tuned_frequency, static_cast<std::int64_t>(f)) << "channel " << channel;
        }
    }
}

} // namespace
