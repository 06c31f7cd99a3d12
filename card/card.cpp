#include "card/card.h"

namespace card {

Card::Card(CardSettings settings)
    : bus_(trace_), gpio_(settings.gpio_initial_levels),
      capture_(std::make_unique<CaptureDriver>(settings, bus_, gpio_, trace_)) {
    trace_.set_limit(settings.trace_limit);
}

// The capture driver goes first: it waits for its answers in flight, which may
// still touch the chips.
Card::~Card() {
    capture_.reset();
}

PDEVICE_OBJECT Card::device_below(ClientFunction client) const {
    return capture_->device(client);
}

PDRIVER_OBJECT Card::capture_driver_object() const {
    return capture_->driver_object();
}

CardSettings Card::settings() const {
    return capture_->settings();
}

void Card::set_settings(const CardSettings& settings) {
    trace_.set_limit(settings.trace_limit);
    capture_->set_settings(settings);
}

void Card::set_answer(QueryKind kind, QueryAnswer answer) {
    CardSettings settings = capture_->settings();
    if (kind == QueryKind::I2cInterface)
        settings.i2c_interface = answer;
    else if (kind == QueryKind::GpioInterface)
        settings.gpio_interface = answer;
    else if (kind == QueryKind::VideoCommand)
        settings.video_command = answer;
    capture_->set_settings(settings);
}

I2cDevice& Card::add_device(std::uint8_t address, std::unique_ptr<I2cDevice> device) {
    std::lock_guard lock(capture_->state_lock());
    bus_.attach(address, *device);
    devices_.push_back(std::move(device));
    return *devices_.back();
}

I2cDevice* Card::device_at(std::uint8_t address) const {
    std::lock_guard lock(capture_->state_lock());
    return bus_.device_at(address);
}

void Card::wire_reset(unsigned pin, I2cDevice& device) {
    std::lock_guard lock(capture_->state_lock());
    gpio_.wire_reset(pin, device);
}

ULONG Card::gpio_levels() const {
    std::lock_guard lock(capture_->state_lock());
    return gpio_.levels();
}

bool Card::gpio_level(unsigned pin) const {
    std::lock_guard lock(capture_->state_lock());
    return pin < kGpioLineCount && gpio_.level(pin);
}

} // namespace card
