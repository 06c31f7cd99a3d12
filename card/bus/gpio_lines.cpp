#include "card/bus/gpio_lines.h"

#include <stdexcept>

namespace card {

GpioLines::GpioLines(ULONG initial_levels) : levels_(initial_levels) {}

ULONG GpioLines::drive(ULONG mask, ULONG value) {
    const ULONG before = levels_;
    levels_ = (levels_ & ~mask) | (value & mask);
    apply_resets(before ^ levels_);
    return before;
}

void GpioLines::wire_reset(unsigned pin, I2cDevice& device) {
    if (pin >= kGpioLineCount)
        throw std::out_of_range("the card has GPIO pins 0 to 31");
    resets_[pin].push_back(&device);
    device.set_reset(!level(pin));
}

void GpioLines::apply_resets(ULONG changed) {
    for (unsigned pin = 0; pin < kGpioLineCount; ++pin) {
        if (!((changed >> pin) & 1u))
            continue;
        for (I2cDevice* device : resets_[pin])
            device->set_reset(!level(pin));
    }
}

} // namespace card
