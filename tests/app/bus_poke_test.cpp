// tvcard's own bus client on a bare card: it claims the bus and the GPIO
// block like the drivers do, its bytes go out in i2ctransfer's framing under
// the name "tvcard", and a claim held by a driver refuses it, with nothing on
// the bus.
#include "app/tvcard/commands/bus_poke.h"

#include "card/capture/capture_status.h"
#include "card/card.h"
#include "card/chips/register_file_device.h"
#include "card/trace/trace_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using card::ClientFunction;
using tvcard::BusMessage;
using tvcard::BusPoke;

class BusPokeTest : public ::testing::Test {
  protected:
    BusPokeTest() {
        hk::reset();
        card_ = std::make_unique<card::Card>();
        chip_ = &card_->add_device<card::RegisterFileDevice>(0xA0, "eeprom", 16);
    }
    ~BusPokeTest() override {
        card_.reset();
        hk::reset();
    }

    std::vector<std::string> transaction_lines() const {
        std::vector<std::string> lines;
        for (const auto& t : card_->trace().transactions())
            lines.push_back(card::transaction_line(t).substr(10)); // without the time
        return lines;
    }

    hk::ThreadScope scope_{"test"};
    std::unique_ptr<card::Card> card_;
    card::RegisterFileDevice* chip_ = nullptr;
};

TEST_F(BusPokeTest, FramesMessagesAsI2cTransferDoesUnderItsOwnName) {
    chip_->set_reg(3, 0x5A);
    auto result = BusPoke(card_->capture())
                      .transfer({{false, 0x50, {0x01, 0x11, 0x22}, 0},
                                 {false, 0x50, {0x03}, 0},
                                 {true, 0x50, {}, 2}});
    ASSERT_FALSE(result.refused);
    ASSERT_FALSE(result.failure);
    EXPECT_NE(result.cookie, 0u);
    EXPECT_EQ(chip_->reg(1), 0x11);
    EXPECT_EQ(chip_->reg(2), 0x22);
    EXPECT_EQ(result.read[2], (std::vector<std::uint8_t>{0x5A, 0x00}));
    EXPECT_THAT(transaction_lines(),
                ::testing::ElementsAre("tvcard S W A0 A 01 A 11 A 22 A", "tvcard Sr W A0 A 03 A",
                                       "tvcard Sr R A1 A 5A A 00 N P"));
    EXPECT_FALSE(card_->i2c_claimed()) << "the claim is given back";
}

TEST_F(BusPokeTest, AnAddressOnlyMessageIsAProbeWithItsStop) {
    auto result = BusPoke(card_->capture()).transfer({{false, 0x50, {}, 0}});
    ASSERT_FALSE(result.failure);
    EXPECT_THAT(transaction_lines(), ::testing::ElementsAre("tvcard S W A0 A P"));
}

TEST_F(BusPokeTest, StopsAtTheFirstByteNobodyAcknowledgesAndReleasesTheBus) {
    auto result =
        BusPoke(card_->capture()).transfer({{false, 0x51, {0x01}, 0}, {true, 0x50, {}, 1}});
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->message, 0u);
    EXPECT_EQ(result.failure->byte, 0u);
    EXPECT_EQ(result.failure->result, card::kCaptureNoAcknowledge);
    EXPECT_THAT(transaction_lines(), ::testing::ElementsAre("tvcard S W A2 N P*"));
    EXPECT_FALSE(card_->i2c_claimed());
}

TEST_F(BusPokeTest, IsRefusedWhileADriverHoldsTheBusAndSendsNothing) {
    I2CAccessBlock tuner{};
    tuner.ClockRate = 100000;
    ASSERT_EQ(card_->capture().i2c_open(ClientFunction::Tuner, 1, &tuner), 0u);
    ASSERT_EQ(tuner.Status, 0u);

    auto refused = BusPoke(card_->capture()).transfer({{false, 0x50, {0x01}, 0}});
    ASSERT_TRUE(refused.refused);
    EXPECT_EQ(refused.refused->status, card::kCaptureBusy);
    EXPECT_TRUE(card_->trace().transactions().empty());
    const auto claims = card_->trace().claims();
    ASSERT_FALSE(claims.empty());
    EXPECT_EQ(std::string(claims.back().client), "tvcard");
    EXPECT_EQ(claims.back().status, card::kCaptureBusy);

    ASSERT_EQ(card_->capture().i2c_open(ClientFunction::Tuner, 0, &tuner), 0u);
    auto granted = BusPoke(card_->capture()).transfer({{false, 0x50, {0x01}, 0}});
    EXPECT_FALSE(granted.refused);
    EXPECT_FALSE(granted.failure);
}

TEST_F(BusPokeTest, GpioWritesOpenTheirPinsAndReadsSeeTheLevels) {
    BusPoke poke(card_->capture());
    auto wrote = poke.gpio_write(0x08, 0x00);
    ASSERT_FALSE(wrote.refused);
    EXPECT_EQ(wrote.result, card::kCaptureOk);
    EXPECT_FALSE(card_->gpio_level(3));
    auto read = poke.gpio_read(0x0C);
    EXPECT_EQ(read.value, 0x00u);
    poke.gpio_write(0x08, 0x08);
    EXPECT_EQ(poke.gpio_read(0x08).value, 0x08u);
    const auto gpio = card_->trace().gpio();
    ASSERT_FALSE(gpio.empty());
    for (const auto& record : gpio)
        EXPECT_EQ(std::string(record.client), "tvcard");
    EXPECT_FALSE(card_->gpio_claimed());
}

TEST_F(BusPokeTest, GpioIsRefusedWhileADriverHoldsTheBlock) {
    GPIOAccessBlock crossbar{};
    ASSERT_EQ(card_->capture().gpio_open(ClientFunction::Crossbar, 1, &crossbar), 0u);
    auto refused = BusPoke(card_->capture()).gpio_write(0x08, 0x00);
    ASSERT_TRUE(refused.refused);
    EXPECT_EQ(refused.refused->status, card::kCaptureBusy);
    EXPECT_TRUE(card_->gpio_level(3)) << "the line keeps its level";
}

TEST(DeviceAddressText, GivesTheSevenBitAddressAndTheWriteByte) {
    EXPECT_EQ(tvcard::device_address_text(0x61), "0x61 (C2)");
    EXPECT_EQ(tvcard::device_address_text(0x0A), "0x0A (14)");
    EXPECT_EQ(tvcard::message_text({true, 0x40, {}, 2}), "r2@0x40 (80)");
}

} // namespace
