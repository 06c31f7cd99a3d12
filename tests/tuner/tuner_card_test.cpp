// plimtor on the simulated card: the class driver starts it above the card's
// capture driver, and the bus traffic is read from the card's own trace. The
// tuner module here is a small PLL model: four bytes program it, and its
// status byte reports lock a settling time after the write.
#include "card/card.h"
#include "card/chips/register_file_device.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/hk_core.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"
#include "platform/streamclass/filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr hk::VirtualTime kSettlingTime = 5 * hk::kMillisecond;

class PllModel : public card::I2cDevice {
  public:
    std::string name() const override { return "pll"; }
    bool on_start(bool read) override {
        written_.clear();
        return true;
    }
    bool on_write(std::uint8_t byte) override {
        written_.push_back(byte);
        if (written_.size() == 4) {
            programmed_.push_back(written_);
            locks_at_ = hk::now() + kSettlingTime;
        }
        return written_.size() <= 4;
    }
    std::uint8_t on_read(bool) override {
        bool locked = locks_at_ && hk::now() >= *locks_at_;
        return static_cast<std::uint8_t>((locked ? 0x40 : 0x00) | 0x02);
    }

    std::vector<std::vector<std::uint8_t>> programmed_;
    std::optional<hk::VirtualTime> locks_at_;

  private:
    std::vector<std::uint8_t> written_;
};

class TunerOnCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hk::reset();
        scope_ = std::make_unique<hk::ThreadScope>("application");
        card_ = std::make_unique<card::Card>();
        pll_ = &card_->add_device<PllModel>(0xC2);
        demodulator_ = &card_->add_device<card::RegisterFileDevice>(0x14, "demodulator", 256);
        card_->wire_reset(card::kChipResetPin, *demodulator_);

        driver_key_ = hk::RegistryKey::create_root("0000");
        auto data = driver_key_->create_subkey("DriverData");
        data->set_dword("TunerType", 5);
        data->set_dword("TunerBrand", 6);
        data->set_dword("TunerI2CAddress", 0xC2);
        data->set_dword("TunerInput", 0);
        data->set_dword("TunerMode", 1);
        hk::bind_driver_key(card_->tuner_device(), driver_key_);
    }

    void TearDown() override {
        adapter_.reset();
        if (image_) {
            ldr::UnloadReport report = image_->unload();
            EXPECT_TRUE(report.clean()) << report.message;
        }
        hk::unbind_driver_key(card_->tuner_device());
        card_.reset();
        scope_.reset();
    }

    void start() {
        image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", 0}});
        sc::DeviceOptions options;
        options.lower_device = card_->tuner_device();
        adapter_ = sc::Adapter::start(image_, options);
    }

    sc::Reply set_frequency(ULONG hz) {
        KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
        data.Frequency = hz;
        return adapter_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
    }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    PllModel* pll_ = nullptr;
    card::RegisterFileDevice* demodulator_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
};

} // namespace

TEST_F(TunerOnCardTest, StartsAboveTheCaptureDriverAndRegistersTheTunerFilter) {
    start();
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    auto filters = sc::filters_in_category(KSCATEGORY_TVTUNER);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].device, card_->tuner_device());
    auto queries = card_->trace().queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].kind, card::QueryKind::I2cInterface);
    EXPECT_EQ(queries[1].kind, card::QueryKind::GpioInterface);
    for (const card::QueryRecord& q : queries) {
        EXPECT_EQ(q.version, 1);
        EXPECT_TRUE(q.filled);
    }
    EXPECT_TRUE(card_->trace().transactions().empty()) << "nothing is tuned at start";
}

TEST_F(TunerOnCardTest, AFrequencyGoesOnTheWireAndIsRewrittenOnceThePllLocks) {
    start();
    card_->trace().clear();
    ASSERT_EQ(set_frequency(61250000).status, STATUS_SUCCESS);

    ASSERT_EQ(pll_->programmed_.size(), 2u);
    EXPECT_EQ(pll_->programmed_[0], (std::vector<std::uint8_t>{0x06, 0xB0, 0xCE, 0xA3}));
    EXPECT_EQ(pll_->programmed_[1], (std::vector<std::uint8_t>{0x06, 0xB0, 0x8E, 0xA3}));

    auto transactions = card_->trace().transactions();
    ASSERT_GE(transactions.size(), 3u);
    const card::I2cTransactionRecord& first = transactions.front();
    EXPECT_EQ(first.address, 0xC2);
    EXPECT_TRUE(first.address_acked);
    EXPECT_EQ(first.end, card::TransactionEnd::Stop);
    hk::VirtualTime lock_time = first.end_time + kSettlingTime;

    // Every read between the writes is one status byte; all but the last come
    // before the lock, the last after it.
    std::vector<card::I2cTransactionRecord> reads(transactions.begin() + 1, transactions.end() - 1);
    ASSERT_FALSE(reads.empty());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reads[i].address, 0xC3);
        ASSERT_EQ(reads[i].bytes.size(), 1u);
        bool last = i + 1 == reads.size();
        EXPECT_EQ(reads[i].bytes[0], last ? 0x42 : 0x02);
        if (last) {
            EXPECT_GE(reads[i].time, lock_time);
        } else {
            EXPECT_LT(reads[i].time, lock_time);
        }
    }
    for (const card::ClaimRecord& claim : card_->trace().claims()) {
        if (claim.open == 0) {
            EXPECT_EQ(claim.clock_rate, 100000u);
        }
    }
    EXPECT_FALSE(card_->i2c_claimed()) << "the bus is free after the request";
}

TEST_F(TunerOnCardTest, AMissingTunerFailsTheRequestAfterSixteenAttempts) {
    start();
    card_->bus().detach(0xC2);
    card_->trace().clear();
    hk::clear_debug_log();
    EXPECT_EQ(set_frequency(61250000).status, STATUS_UNSUCCESSFUL);
    std::size_t claims = 0;
    for (const card::ClaimRecord& claim : card_->trace().claims())
        claims += claim.open == 1;
    EXPECT_EQ(claims, 16u);
    EXPECT_FALSE(card_->i2c_claimed());
    EXPECT_NE(hk::debug_text().find("plimtor: I2C write failed setting tuner freq.\n"),
              std::string::npos);
}

TEST_F(TunerOnCardTest, SwitchingToAtscHoldsTheDemodulatorInResetForAHundredMilliseconds) {
    start();
    card_->trace().clear();
    KSPROPERTY_TUNER_MODE_S property{}, data{};
    data.Mode = KSPROPERTY_TUNER_MODE_ATSC;
    ASSERT_EQ(adapter_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data).status,
              STATUS_SUCCESS);
    std::vector<card::GpioRecord> writes;
    for (const card::GpioRecord& r : card_->trace().gpio())
        if (r.operation == card::GpioOperation::Write)
            writes.push_back(r);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].mask, 0x08u);
    EXPECT_EQ(writes[0].levels_after & 0x08, 0u);
    EXPECT_EQ(writes[1].levels_after & 0x08, 0x08u);
    EXPECT_EQ(writes[1].time - writes[0].time, 100 * hk::kMillisecond);
    EXPECT_EQ(writes[0].levels_before & ~0x08u, writes[1].levels_after & ~0x08u)
        << "no other pin moved";
    EXPECT_EQ(demodulator_->resets(), 1);
    EXPECT_FALSE(demodulator_->in_reset());
    EXPECT_FALSE(card_->gpio_claimed());
}
