// The card's 32 general-purpose I/O lines, bit n for pin n, and what is wired
// to them. A line wired to a device's reset input holds the device in reset
// while it is low; the device hears of each change at the write that makes it,
// on the writer's thread (hardware has no threads of its own).
#pragma once

#include "card/bus/i2c_device.h"

#include "platform/include/nt_types.h"

#include <array>
#include <vector>

namespace card {

inline constexpr unsigned kGpioLineCount = 32;

class GpioLines {
  public:
    explicit GpioLines(ULONG initial_levels = 0);

    ULONG levels() const { return levels_; }
    bool level(unsigned pin) const { return (levels_ >> pin) & 1u; }

    // Drives the lines of `mask` to their bits of `value`; the others keep
    // their levels. Returns the levels before the change.
    ULONG drive(ULONG mask, ULONG value);

    // Wires `pin` to the reset input of `device` (active low) and applies the
    // line's present level to it at once.
    void wire_reset(unsigned pin, I2cDevice& device);

  private:
    void apply_resets(ULONG changed);

    ULONG levels_;
    std::array<std::vector<I2cDevice*>, kGpioLineCount> resets_;
};

} // namespace card
