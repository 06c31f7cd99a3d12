#include "card/chips/register_file_device.h"

namespace card {

RegisterFileDevice::RegisterFileDevice(std::string name, std::size_t register_count,
                                       std::vector<std::uint8_t> power_up)
    : name_(std::move(name)), power_up_(std::move(power_up)) {
    power_up_.resize(register_count, 0);
    registers_ = power_up_;
}

bool RegisterFileDevice::on_start(bool read) {
    ++starts_;
    expect_pointer_ = !read;
    return true;
}

bool RegisterFileDevice::on_write(std::uint8_t byte) {
    if (expect_pointer_) {
        expect_pointer_ = false;
        if (byte >= registers_.size())
            return false;
        pointer_ = byte;
        return true;
    }
    if (pointer_ >= registers_.size())
        return false;
    registers_[pointer_++] = byte;
    return true;
}

std::uint8_t RegisterFileDevice::on_read(bool) {
    if (pointer_ >= registers_.size())
        return 0xFF;
    return registers_[pointer_++];
}

void RegisterFileDevice::on_stop() {
    ++stops_;
    expect_pointer_ = false;
}

void RegisterFileDevice::on_reset_changed(bool asserted) {
    if (!asserted)
        return;
    ++resets_;
    registers_ = power_up_;
    pointer_ = 0;
    expect_pointer_ = false;
}

} // namespace card
