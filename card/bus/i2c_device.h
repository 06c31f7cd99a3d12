// What a chip on the card's I2C bus looks like to the bus. The bus frames the
// capture driver's accesses into starts, bytes and stops and hands them to the
// device at the address; a device only answers. Devices have no threads: one
// that changes with time (a PLL settling, a signal fading) reads hk::now() when
// it is accessed.
#pragma once

#include <cstdint>
#include <string>

namespace card {

class I2cDevice {
  public:
    virtual ~I2cDevice() = default;

    // The name traces show for the device's transactions.
    virtual std::string name() const = 0;

    // The device was addressed by a start or repeated start, for reading or
    // writing. Returns true to acknowledge the address.
    virtual bool on_start(bool read) = 0;
    // A data byte of a write transaction. Returns true to acknowledge it.
    virtual bool on_write(std::uint8_t byte) = 0;
    // The next byte of a read transaction. `master_acks` tells whether the
    // master will acknowledge it (more bytes wanted) or not (the last one).
    virtual std::uint8_t on_read(bool master_acks) = 0;
    // The transaction addressed to the device ended: a stop, a repeated start
    // or the bus released by its client.
    virtual void on_stop() {}

    // The reset input. While it is asserted the device holds its power-up state
    // and answers nothing on the bus; the bus does not even address it.
    void set_reset(bool asserted) {
        if (asserted == reset_)
            return;
        reset_ = asserted;
        on_reset_changed(asserted);
    }
    bool in_reset() const { return reset_; }

  protected:
    // Called on each change of the reset input.
    virtual void on_reset_changed(bool asserted) {}

  private:
    bool reset_ = false;
};

} // namespace card
