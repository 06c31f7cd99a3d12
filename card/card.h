// The simulated card: its capture driver ("sedrin") with one device object per
// client function, the I2C bus and the chips on it, the GPIO lines and what is
// wired to them, and the trace of everything that crossed. A test or tvcard
// makes a Card, gives each minidriver the device object below it
// (device_below), and reads the trace and the lines afterwards.
//
// The Card must go before hk::reset() (its device objects are the kernel's);
// one that outlives a reset does not touch the dropped objects.
#pragma once

#include "card/capture/capture_driver.h"
#include "card/card_settings.h"
#include "card/bus/gpio_lines.h"
#include "card/bus/i2c_bus.h"
#include "card/bus/i2c_device.h"
#include "card/trace/trace_recorder.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace card {

// GPIO pin 3 is wired to the resets of both the demodulator and the BTSC processor.
inline constexpr unsigned kChipResetPin = 3;

class Card {
  public:
    explicit Card(CardSettings settings = {});
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // The device object below each client's minidriver: the one its
    // query-interface requests and bus operations go to. It is also the
    // client's physical device object.
    PDEVICE_OBJECT device_below(ClientFunction client) const;
    PDEVICE_OBJECT tuner_device() const { return device_below(ClientFunction::Tuner); }
    PDEVICE_OBJECT crossbar_device() const { return device_below(ClientFunction::Crossbar); }
    PDRIVER_OBJECT capture_driver_object() const;

    CardSettings settings() const;
    void set_settings(const CardSettings& settings);
    // How requests for one kind of interface are answered from now on.
    void set_answer(QueryKind kind, QueryAnswer answer);

    // Chips. The card owns the devices added; attach them at their write address.
    I2cDevice& add_device(std::uint8_t address, std::unique_ptr<I2cDevice> device);
    template <typename Device, typename... Args>
    Device& add_device(std::uint8_t address, Args&&... args) {
        auto device = std::make_unique<Device>(std::forward<Args>(args)...);
        Device& added = *device;
        add_device(address, std::unique_ptr<I2cDevice>(std::move(device)));
        return added;
    }
    I2cDevice* device_at(std::uint8_t address) const;
    // Wires a GPIO line to a chip's reset input (active low).
    void wire_reset(unsigned pin, I2cDevice& device);

    // What the card shows.
    const TraceRecorder& trace() const { return trace_; }
    TraceRecorder& trace() { return trace_; }
    ULONG gpio_levels() const;
    bool gpio_level(unsigned pin) const;
    ULONG video_source() const { return capture_->video_source(); }
    bool i2c_claimed() const { return capture_->i2c_claimed(); }
    bool gpio_claimed() const { return capture_->gpio_claimed(); }

    // Query-interface requests in the pending and never-completed modes.
    void wait_for_answers() { capture_->wait_for_answers(); }
    std::size_t held_query_count() const { return capture_->held_query_count(); }
    std::size_t complete_held_queries(NTSTATUS status) {
        return capture_->complete_held_queries(status);
    }

    // The parts, for tests of one of them.
    CaptureDriver& capture() { return *capture_; }
    I2cBus& bus() { return bus_; }
    GpioLines& gpio() { return gpio_; }

  private:
    TraceRecorder trace_;
    I2cBus bus_;
    GpioLines gpio_;
    std::vector<std::unique_ptr<I2cDevice>> devices_;
    std::unique_ptr<CaptureDriver> capture_;
};

} // namespace card
