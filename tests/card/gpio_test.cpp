// The GPIO interface: one claim at a time, pins opened under it, masked writes
// and reads of the 32 lines, and the lines wired to chip resets.
#include "card_fixture.h"

namespace {

using cardtest::CardTest;

class GpioTest : public CardTest {
  protected:
    ULONG claim(PDEVICE_OBJECT device, ULONG* status = nullptr) {
        GPIOAccessBlock block{};
        EXPECT_EQ(gpio_.gpioOpen(device, 1, &block), 0u);
        if (status != nullptr)
            *status = block.Status;
        return block.Cookie;
    }
    ULONG release(PDEVICE_OBJECT device, ULONG cookie) {
        GPIOAccessBlock block{};
        block.Cookie = cookie;
        return gpio_.gpioOpen(device, 0, &block);
    }
    ULONG command(ULONG cookie, ULONG command, ULONG* mask, ULONG* value) {
        GPIOAccessBlock block{};
        block.Command = command;
        block.Cookie = cookie;
        block.pPinMask = mask;
        block.pValue = value;
        return gpio_.gpioAccess(card_->tuner_device(), &block);
    }
    // What GPIOWrite does: claim, open the pins, write them, release.
    ULONG write_pins(ULONG value, ULONG mask) {
        ULONG cookie = claim(card_->tuner_device());
        ULONG result = command(cookie, GPIO_COMMAND_OPEN_PINS, &mask, nullptr);
        if (result == 0)
            result = command(cookie, GPIO_COMMAND_WRITE, &mask, &value);
        EXPECT_EQ(release(card_->tuner_device(), cookie), 0u);
        return result;
    }
    void restart_card(ULONG initial_levels) {
        card::CardSettings settings;
        settings.gpio_initial_levels = initial_levels;
        card_.reset();
        card_ = std::make_unique<card::Card>(settings);
        gpio_ = gpio_interface();
    }

    GPIOInterfaceRecord gpio_ = gpio_interface();
};

TEST_F(GpioTest, OneClaimAtATimeReleasedByItsCookie) {
    ULONG status = 1;
    ULONG cookie = claim(card_->tuner_device(), &status);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(card_->gpio_claimed());

    ULONG refused = 0;
    EXPECT_EQ(claim(card_->crossbar_device(), &refused), 0u);
    EXPECT_EQ(refused, card::kCaptureBusy);
    EXPECT_EQ(release(card_->tuner_device(), cookie + 1), card::kCaptureBadCookie);
    EXPECT_EQ(release(card_->crossbar_device(), cookie), card::kCaptureBadCookie);
    EXPECT_EQ(release(card_->tuner_device(), cookie), 0u);
    EXPECT_FALSE(card_->gpio_claimed());
    EXPECT_NE(claim(card_->crossbar_device()), 0u);
}

struct MaskedWrite {
    ULONG initial;
    ULONG mask;
    ULONG value;
    ULONG levels;
};

class MaskedWriteTest : public GpioTest, public ::testing::WithParamInterface<MaskedWrite> {};

TEST_P(MaskedWriteTest, ChangesOnlyTheMaskedPins) {
    const MaskedWrite& c = GetParam();
    restart_card(c.initial);
    EXPECT_EQ(write_pins(c.value, c.mask), 0u);
    EXPECT_EQ(card_->gpio_levels(), c.levels);

    auto records = card_->trace().gpio();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].operation, card::GpioOperation::OpenPins);
    EXPECT_EQ(records[1].operation, card::GpioOperation::Write);
    EXPECT_EQ(records[1].client, "tuner");
    EXPECT_EQ(records[1].mask, c.mask);
    EXPECT_EQ(records[1].value, c.value);
    EXPECT_EQ(records[1].levels_before, c.initial);
    EXPECT_EQ(records[1].levels_after, c.levels);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, MaskedWriteTest,
    ::testing::Values(MaskedWrite{0x00000000, 0x00000008, 0x000000FF, 0x00000008}, // pin 3 high
                      MaskedWrite{0x00000008, 0x00000008, 0x00000000, 0x00000000}, // pin 3 low
                      MaskedWrite{0xF0F0F0F0, 0x0000009F, 0x0000000E, 0xF0F0F06E}, // audio switch
                      MaskedWrite{0x00000000, 0xFFFFFFFF, 0x12345678, 0x12345678},
                      MaskedWrite{0x0000FFFF, 0x00000000, 0xFFFFFFFF, 0x0000FFFF}));

TEST_F(GpioTest, WriteReachingPastTheOpenedPinsChangesNothing) {
    ULONG cookie = claim(card_->tuner_device());
    ULONG opened = 0x08;
    ASSERT_EQ(command(cookie, GPIO_COMMAND_OPEN_PINS, &opened, nullptr), 0u);
    ULONG mask = 0x18;
    ULONG value = 0x10;
    EXPECT_EQ(command(cookie, GPIO_COMMAND_WRITE, &mask, &value), card::kCapturePinsNotOpen);
    EXPECT_EQ(card_->gpio_levels(), 0x08u);

    // The opened pins belong to the claim; the levels outlast it.
    ASSERT_EQ(command(cookie, GPIO_COMMAND_WRITE, &opened, &value), 0u);
    EXPECT_EQ(card_->gpio_levels(), 0x00u);
    release(card_->tuner_device(), cookie);
    EXPECT_EQ(card_->gpio_levels(), 0x00u);
    cookie = claim(card_->tuner_device());
    ULONG high = 0x08;
    EXPECT_EQ(command(cookie, GPIO_COMMAND_WRITE, &opened, &high), card::kCapturePinsNotOpen);
    EXPECT_EQ(card_->gpio_levels(), 0x00u);
}

TEST_F(GpioTest, ReadGivesTheMaskedPinsWithoutOpeningThem) {
    restart_card(0xF0F0F0F0);
    ULONG cookie = claim(card_->tuner_device());
    ULONG mask = 0x000000FF;
    ULONG value = 0xFFFFFFFF;
    EXPECT_EQ(command(cookie, GPIO_COMMAND_READ, &mask, &value), 0u);
    EXPECT_EQ(value, 0xF0u);
    EXPECT_EQ(card_->trace().gpio().back().operation, card::GpioOperation::Read);
    EXPECT_EQ(card_->trace().gpio().back().value, 0xF0u);
}

TEST_F(GpioTest, MalformedAccessesAreRefusedAndChangeNothing) {
    ULONG mask = 0x08;
    ULONG value = 0;
    EXPECT_EQ(command(0, GPIO_COMMAND_OPEN_PINS, &mask, nullptr), card::kCaptureBadCookie);
    ULONG cookie = claim(card_->tuner_device());
    EXPECT_EQ(command(cookie + 1, GPIO_COMMAND_OPEN_PINS, &mask, nullptr), card::kCaptureBadCookie);
    EXPECT_EQ(command(cookie, 0x20, &mask, &value), card::kCaptureBadCommand);
    EXPECT_EQ(command(cookie, GPIO_COMMAND_OPEN_PINS, nullptr, nullptr),
              card::kCaptureBadParameter);
    EXPECT_EQ(command(cookie, GPIO_COMMAND_OPEN_PINS, &mask, nullptr), 0u);
    EXPECT_EQ(command(cookie, GPIO_COMMAND_WRITE, &mask, nullptr), card::kCaptureBadParameter);
    EXPECT_EQ(command(cookie, GPIO_COMMAND_READ, nullptr, &value), card::kCaptureBadParameter);
    EXPECT_EQ(gpio_.gpioAccess(card_->tuner_device(), nullptr), card::kCaptureBadParameter);
    EXPECT_EQ(card_->gpio_levels(), 0x08u);
}

TEST_F(GpioTest, ResetLineHoldsItsChipsInResetWhileLow) {
    auto& demod = card_->add_device<card::RegisterFileDevice>(0x14, "demod", 256);
    auto& btsc = card_->add_device<card::RegisterFileDevice>(0x80, "btsc", 256);
    card_->wire_reset(card::kChipResetPin, demod);
    card_->wire_reset(card::kChipResetPin, btsc);
    demod.set_reg(1, 0x55);
    btsc.set_reg(1, 0x66);
    EXPECT_FALSE(demod.in_reset()) << "pin 3 starts high";

    ASSERT_EQ(write_pins(0x00, 0x08), 0u);
    // Heard at the write itself, on the writer's thread.
    EXPECT_TRUE(demod.in_reset());
    EXPECT_TRUE(btsc.in_reset());
    EXPECT_EQ(demod.reg(1), 0x00);
    EXPECT_EQ(btsc.reg(1), 0x00);

    // A chip in reset answers nothing.
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    EXPECT_EQ(access(i2c, cookie, {I2C_COMMAND_WRITE, 0x14, I2C_FLAGS_ACK}, 400000),
              card::kCaptureNoAcknowledge);
    release_i2c(i2c, cookie);

    ASSERT_EQ(write_pins(0xFF, 0x08), 0u);
    EXPECT_FALSE(demod.in_reset());
    EXPECT_FALSE(btsc.in_reset());
    EXPECT_EQ(demod.resets(), 1);
    EXPECT_EQ(btsc.resets(), 1);
    cookie = claim_i2c(i2c);
    EXPECT_EQ(access(i2c, cookie, {I2C_COMMAND_WRITE, 0x14, I2C_FLAGS_ACK}, 400000), 0u);
    release_i2c(i2c, cookie);
}

TEST_F(GpioTest, OtherPinsLeaveTheResetAlone) {
    auto& demod = card_->add_device<card::RegisterFileDevice>(0x14, "demod", 256);
    card_->wire_reset(card::kChipResetPin, demod);
    ASSERT_EQ(write_pins(0x00, 0x97), 0u); // every audio switch pin but pin 3
    EXPECT_FALSE(demod.in_reset());
    EXPECT_EQ(demod.resets(), 0);
}

TEST_F(GpioTest, WiringToALowLineResetsAtOnce) {
    restart_card(0x00000000);
    auto& demod = card_->add_device<card::RegisterFileDevice>(0x14, "demod", 256);
    card_->wire_reset(card::kChipResetPin, demod);
    EXPECT_TRUE(demod.in_reset());
    EXPECT_FALSE(card_->gpio_level(card::kChipResetPin));
}

} // namespace
