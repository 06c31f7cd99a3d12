// A plain register-file chip: a register pointer set by the first byte of each
// write transaction, data bytes written from the pointer on and reads from the
// pointer on, the pointer moving one register per byte and kept across
// transactions. Writes past the last register are not acknowledged. Reset
// brings back the power-up contents. The bus's own tests use it, and it is the
// pattern the card's chip models follow.
#pragma once

#include "card/bus/i2c_device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace card {

class RegisterFileDevice : public I2cDevice {
  public:
    RegisterFileDevice(std::string name, std::size_t register_count,
                       std::vector<std::uint8_t> power_up = {});

    std::string name() const override { return name_; }
    bool on_start(bool read) override;
    bool on_write(std::uint8_t byte) override;
    std::uint8_t on_read(bool master_acks) override;
    void on_stop() override;

    std::uint8_t reg(std::size_t index) const { return registers_.at(index); }
    void set_reg(std::size_t index, std::uint8_t value) { registers_.at(index) = value; }
    std::size_t pointer() const { return pointer_; }
    // Starts, stops and resets seen, for tests of the framing.
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    int resets() const { return resets_; }

  protected:
    void on_reset_changed(bool asserted) override;

  private:
    std::string name_;
    std::vector<std::uint8_t> power_up_;
    std::vector<std::uint8_t> registers_;
    std::size_t pointer_ = 0;
    bool expect_pointer_ = false;
    int starts_ = 0;
    int stops_ = 0;
    int resets_ = 0;
};

} // namespace card
