// The tuner driver and the crossbar driver on one card. They never call each
// other: each has its own image state, and they share the I2C bus and GPIO
// pin 3 (the reset line of both the demodulator and the BTSC processor) only
// through the capture driver's claims.
#include "tests/xbar/xbar_fixture.h"

#include "card/capture/capture_status.h"
#include "card/chips/register_file_device.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/streamclass/filters.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace xbartest {
namespace {

constexpr hk::VirtualTime kSettlingTime = 5 * hk::kMillisecond;

// The tuner module's PLL: four bytes program it, its status byte reports lock
// a settling time later.
class PllModel : public card::I2cDevice {
  public:
    std::string name() const override { return "pll"; }
    bool on_start(bool) override {
        written_.clear();
        return true;
    }
    bool on_write(std::uint8_t byte) override {
        written_.push_back(byte);
        if (written_.size() == 4) {
            ++programmed_;
            locks_at_ = hk::now() + kSettlingTime;
        }
        return written_.size() <= 4;
    }
    std::uint8_t on_read(bool) override {
        bool locked = locks_at_ && hk::now() >= *locks_at_;
        return static_cast<std::uint8_t>((locked ? 0x40 : 0x00) | 0x02);
    }
    int programmed_ = 0;

  private:
    std::vector<std::uint8_t> written_;
    std::optional<hk::VirtualTime> locks_at_;
};

class TwoDriversTest : public XBarTest {
  protected:
    void SetUp() override {
        XBarTest::SetUp();
        pll_ = &card_->add_device<PllModel>(0xC2);
        demodulator_ = &card_->add_device<card::RegisterFileDevice>(0x14, "demodulator", 256);
        card_->wire_reset(card::kChipResetPin, *demodulator_);
        tuner_key_ = hk::RegistryKey::create_root("0000");
        auto data = tuner_key_->create_subkey("DriverData");
        data->set_dword("TunerType", 5);
        data->set_dword("TunerBrand", 6);
        data->set_dword("TunerI2CAddress", 0xC2);
        data->set_dword("TunerInput", 0);
        data->set_dword("TunerMode", 1);
        hk::bind_driver_key(card_->tuner_device(), tuner_key_);
    }

    void TearDown() override {
        tuner_.reset();
        if (tuner_image_) {
            ldr::UnloadReport report = tuner_image_->unload();
            EXPECT_TRUE(report.clean()) << report.message;
            tuner_image_.reset();
        }
        hk::unbind_driver_key(card_->tuner_device());
        XBarTest::TearDown();
    }

    void start_both() {
        tuner_image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", -1}});
        sc::DeviceOptions options;
        options.lower_device = card_->tuner_device();
        options.name = "tuner";
        tuner_ = sc::Adapter::start(tuner_image_, options);
        ASSERT_EQ(tuner_->status(), STATUS_SUCCESS);
        start();
        ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    }

    sc::Reply set_frequency(ULONG hz) {
        KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
        data.Frequency = hz;
        return tuner_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
    }

    sc::Reply set_tuner_mode(ULONG mode) {
        KSPROPERTY_TUNER_MODE_S property{}, data{};
        data.Mode = mode;
        return tuner_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data);
    }

    // Walks the card's I2C claims in order: no grant while another client
    // holds the bus, and every transaction made by the holder.
    void expect_one_holder_at_a_time() const {
        struct Event {
            std::uint64_t seq;
            const card::ClaimRecord* claim;
            const card::I2cTransactionRecord* transaction;
        };
        auto claims = card_->trace().claims();
        auto transactions = card_->trace().transactions();
        std::vector<Event> events;
        for (const auto& c : claims)
            if (c.bus == card::ClaimBus::I2c)
                events.push_back({c.seq, &c, nullptr});
        for (const auto& t : transactions)
            events.push_back({t.seq, nullptr, &t});
        std::sort(events.begin(), events.end(),
                  [](const Event& a, const Event& b) { return a.seq < b.seq; });
        std::string holder;
        for (const Event& e : events) {
            if (e.transaction != nullptr) {
                EXPECT_EQ(e.transaction->client, holder) << "a transaction outside a claim";
                continue;
            }
            const card::ClaimRecord& c = *e.claim;
            if (c.open == 1 && c.status == 0) {
                EXPECT_EQ(holder, "") << c.client << " granted while " << holder << " holds it";
                holder = c.client;
            } else if (c.open == 0 && c.result == 0) {
                EXPECT_EQ(holder, c.client);
                holder.clear();
            } else if (c.open == 1) {
                EXPECT_NE(holder, "") << "refused with the bus free";
            }
        }
        EXPECT_EQ(holder, "");
    }

    PllModel* pll_ = nullptr;
    card::RegisterFileDevice* demodulator_ = nullptr;
    std::shared_ptr<hk::RegistryKey> tuner_key_;
    std::shared_ptr<ldr::Image> tuner_image_;
    std::unique_ptr<sc::Adapter> tuner_;
};

TEST_F(TwoDriversTest, EachImageKeepsItsOwnDriverWideState) {
    start_both();
    EXPECT_NE(&tuner_image_->variable<FAST_MUTEX>("I2CBusMutex"),
              &image_->variable<FAST_MUTEX>("I2CBusMutex"));
    EXPECT_EQ(tuner_image_->variable<LONG>("DebugLevel"), -1);
    EXPECT_EQ(image_->variable<LONG>("DebugLevel"), 2);
    EXPECT_EQ(tuner_image_->find_symbol("XBarRoutes"), nullptr);
    EXPECT_NE(image_->find_symbol("XBarRoutes"), nullptr);
    // The tuner's video output joins the crossbar's tuner video input.
    auto tuners = sc::filters_in_category(KSCATEGORY_TVTUNER);
    auto crossbars = sc::filters_in_category(KSCATEGORY_CROSSBAR);
    ASSERT_EQ(tuners.size(), 1u);
    ASSERT_EQ(crossbars.size(), 1u);
    EXPECT_EQ(std::memcmp(&tuners[0].mediums[0], &crossbars[0].mediums[1], sizeof(KSPIN_MEDIUM)),
              0);
}

TEST_F(TwoDriversTest, TheyTakeTurnsOnTheBusByTheCaptureDriversClaims) {
    start_both();
    clear_observations();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(pll_->programmed_, 2);
    EXPECT_EQ(btsc_messages().size(), 7u);
    EXPECT_EQ(audio(), "tuner audio");
    expect_one_holder_at_a_time();
    for (const card::I2cTransactionRecord& t : card_->trace().transactions())
        EXPECT_EQ(t.client, t.address == card::kBtscAddress ? "crossbar" : "tuner");
}

// The crossbar's own bus mutex does not keep it off a bus that the tuner's
// function holds: only the capture driver does. Each of its sixteen attempts
// waits the capture driver's 50 ms for the bus before it is refused, and the
// transfer then gives up.
TEST_F(TwoDriversTest, WhileTheTunerHoldsTheBusTheCrossbarsOpensAreRefused) {
    start_both();
    clear_observations();
    I2CAccessBlock claim{};
    claim.ClockRate = 100000;
    ASSERT_EQ(card_->capture().i2c_open(card::ClientFunction::Tuner, 1, &claim), 0u);
    ASSERT_EQ(claim.Status, 0u);

    const hk::VirtualTime before = hk::now();
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    std::vector<hk::VirtualTime> refused;
    for (const card::ClaimRecord& c : card_->trace().claims())
        if (c.client == "crossbar" && c.open == 1 && c.status != 0)
            refused.push_back(c.time);
    ASSERT_EQ(refused.size(), 16u);
    EXPECT_EQ(refused[0] - before, 50 * hk::kMillisecond);
    EXPECT_EQ(refused[15] - before, 16 * 50 * hk::kMillisecond);
    EXPECT_TRUE(btsc_transactions().empty());
    EXPECT_EQ(printed("morvid (error): InitializeBTSC() failed\n"), 1u);
    EXPECT_TRUE(image_->variable<FAST_MUTEX>("I2CBusMutex").Count == 1) << "its mutex is free";

    I2CAccessBlock release{};
    release.Cookie = claim.Cookie;
    release.ClockRate = 100000;
    ASSERT_EQ(card_->capture().i2c_open(card::ClientFunction::Tuner, 0, &release), 0u);
    btsc_->clear_messages();
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_messages().size(), 7u);
}

// A frequency request while the crossbar programs the processor: the bus
// never changes hands inside a claim. The tuner's claims wait while the
// crossbar holds the bus and are granted at its releases, so both requests
// succeed, in the deterministic and in the parallel mode. (With claims
// refused at once the tuner's sixteen attempts all went by within the
// crossbar's first message and the request failed.)
class TwoDriversModesTest : public TwoDriversTest,
                            public ::testing::WithParamInterface<hk::SchedulingMode> {};

TEST_P(TwoDriversModesTest, AChannelChangeDuringAudioProgrammingSucceeds) {
    hk::set_scheduling_mode(GetParam());
    start_both();
    clear_observations();
    sc::Reply tuned;
    hk::SimThread tuner_thread("tuner application", [&] { tuned = set_frequency(61250000); });
    sc::Reply routed = set_route(3, 1);
    tuner_thread.join();
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);

    expect_one_holder_at_a_time();
    EXPECT_EQ(routed.status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_messages().size(), 7u);
    EXPECT_EQ(audio(), "tuner audio");
    EXPECT_EQ(tuned.status, STATUS_SUCCESS);
    EXPECT_EQ(pll_->programmed_, 2);
    std::size_t refused = 0;
    for (const card::ClaimRecord& c : card_->trace().claims())
        refused += c.open == 1 && c.status != 0;
    EXPECT_EQ(refused, 0u) << "every claim waited its turn";
    EXPECT_FALSE(card_->i2c_claimed());
    std::vector<std::string> grants;
    for (const card::ClaimRecord& c : card_->trace().claims())
        if (c.bus == card::ClaimBus::I2c && c.open == 1 && c.status == 0)
            grants.push_back(c.client);
    EXPECT_NE(std::find(grants.begin(), grants.end(), "tuner"), grants.end());
    EXPECT_NE(std::find(grants.begin(), grants.end(), "crossbar"), grants.end());
    // In the deterministic mode the route runs first, so the tuner's claim
    // came while the crossbar was programming; in the parallel mode either
    // may start first.
    if (GetParam() == hk::SchedulingMode::Deterministic) {
        ASSERT_FALSE(grants.empty());
        EXPECT_EQ(grants.front(), "crossbar");
    }
}

INSTANTIATE_TEST_SUITE_P(Scheduling, TwoDriversModesTest,
                         ::testing::Values(hk::SchedulingMode::Deterministic,
                                           hk::SchedulingMode::Parallel),
                         [](const auto& info) {
                             return info.param == hk::SchedulingMode::Parallel ? "Parallel"
                                                                               : "Deterministic";
                         });

// With the wait set to nothing the capture driver refuses at once, and the
// tuner's attempts go by within the crossbar's first message, as a capture
// driver that does not hold claimants would have it.
TEST_F(TwoDriversTest, WithoutAClaimWaitTheConcurrentTuneFailsOnRefusals) {
    card::CardSettings settings = card_->settings();
    settings.i2c_claim_wait = 0;
    card_->set_settings(settings);
    start_both();
    clear_observations();
    sc::Reply tuned;
    hk::SimThread tuner_thread("tuner application", [&] { tuned = set_frequency(61250000); });
    sc::Reply routed = set_route(3, 1);
    tuner_thread.join();

    expect_one_holder_at_a_time();
    EXPECT_EQ(routed.status, STATUS_SUCCESS);
    EXPECT_EQ(tuned.status, STATUS_UNSUCCESSFUL);
    std::size_t refused = 0;
    for (const card::ClaimRecord& c : card_->trace().claims())
        refused += c.client == "tuner" && c.open == 1 && c.status == card::kCaptureBusy;
    EXPECT_EQ(refused, 16u);
    EXPECT_EQ(pll_->programmed_, 0);
}

TEST_F(TwoDriversTest, TheProcessorsResetPulseAlsoResetsTheDemodulator) {
    start_both();
    EXPECT_EQ(demodulator_->resets(), 1) << "the crossbar's start pulsed pin 3";
    EXPECT_FALSE(demodulator_->in_reset());
    demodulator_->set_reg(0x10, 0x5A);
    adapter_.reset();
    start_device();
    EXPECT_EQ(demodulator_->resets(), 2);
    EXPECT_EQ(demodulator_->reg(0x10), 0x00) << "back at its power-up contents";
}

// The tuner's demodulator reset holds the processor in reset too: its
// programming is gone, and the tuner audio with it, until it is routed again.
TEST_F(TwoDriversTest, TheTunersDemodulatorResetSilencesTheProcessor) {
    start_both();
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    ASSERT_EQ(audio(), "tuner audio");
    const int resets = btsc_->line_resets();
    ASSERT_EQ(set_tuner_mode(KSPROPERTY_TUNER_MODE_ATSC).status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_->line_resets(), resets + 1);
    EXPECT_EQ(audio(), "muted");
    EXPECT_EQ(routed_input(1), 3u) << "the crossbar does not know";
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(audio(), "tuner audio");
}

// The GPIO switch's pins include pin 3, and its mute pattern (0x83) drives
// it low: on a card where pin 3 is also the chip reset line, a muted GPIO
// switch holds the demodulator in reset until an audio input is routed.
TEST_F(TwoDriversTest, AMutedGpioSwitchHoldsTheChipResetLineLow) {
    driver_data_->set_dword("AudioType", 0);
    use_gpio_switch_card();
    start_both();
    EXPECT_FALSE(card_->gpio_level(card::kChipResetPin));
    EXPECT_TRUE(demodulator_->in_reset());
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_TRUE(card_->gpio_level(card::kChipResetPin));
    EXPECT_FALSE(demodulator_->in_reset());
}

} // namespace
} // namespace xbartest
