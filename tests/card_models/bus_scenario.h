// A short session on the card's bus with something of every kind a trace must
// show: the tuner's PLL write and status read at 100 kHz, a demodulator reset
// pulse on GPIO pin 3, a register write and a two-register read at 400 kHz
// (repeated starts, and a stop the capture driver sends at the release), and
// writes to an address nobody answers.
#pragma once

#include "card/air/air.h"
#include "card/chips/register_file_device.h"
#include "card/chips/tuner_module.h"

#include "model_fixture.h"

#include <memory>

namespace modeltest {

inline void gpio_write(card::Card& card, ULONG mask, ULONG value) {
    card::CaptureDriver& capture = card.capture();
    const auto crossbar = card::ClientFunction::Crossbar;
    GPIOAccessBlock block{};
    ASSERT_EQ(capture.gpio_open(crossbar, 1, &block), 0u);
    block.pPinMask = &mask;
    block.pValue = &value;
    block.Command = GPIO_COMMAND_OPEN_PINS;
    ASSERT_EQ(capture.gpio_access(crossbar, &block), 0u);
    block.Command = GPIO_COMMAND_WRITE;
    ASSERT_EQ(capture.gpio_access(crossbar, &block), 0u);
    block.pPinMask = nullptr;
    block.pValue = nullptr;
    ASSERT_EQ(capture.gpio_open(crossbar, 0, &block), 0u);
}

inline void run_bus_scenario(card::Card& card) {
    card.add_device<card::TunerModule>(0xC2,
                                       std::make_shared<const card::Air>(card::default_air()));
    auto& demodulator = card.add_device<card::RegisterFileDevice>(0x14, "demodulator", 256);
    card.wire_reset(card::kChipResetPin, demodulator);
    BusClient bus(card);

    EXPECT_TRUE(bus.write(0xC2, {0x06, 0xB0, 0xCE, 0xA3}));
    wait_for(2 * hk::kMillisecond);
    EXPECT_TRUE(bus.read(0xC2).has_value());

    gpio_write(card, 0x08, 0x00);
    wait_for(100 * hk::kMillisecond);
    gpio_write(card, 0x08, 0x08);
    wait_for(hk::kMillisecond);
    // What the chip holds once out of reset.
    demodulator.set_reg(0xFF, 0x5A);
    demodulator.set_reg(0x00, 0xA5);

    EXPECT_TRUE(bus.write_register(0x14, 0x21, {0x00, 0x4A, 0xC0, 0x10, 0x9C}));
    EXPECT_EQ(bus.read_registers(0x14, 0xFF, 2), (std::vector<std::uint8_t>{0x5A, 0xA5}));
    EXPECT_FALSE(bus.write(0xC0, {0x01}));
    // The address alone, with no stop: the capture driver stops at the release.
    EXPECT_TRUE(bus.write(0xC2, {}));
}

} // namespace modeltest
