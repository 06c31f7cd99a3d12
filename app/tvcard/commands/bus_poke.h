// tvcard's own client of the card's bus: it claims the I2C bus or the GPIO
// block from the capture driver as any client must (i2cOpen, gpioOpen), moves
// bytes and pins under the claim and gives the claim back, so a poke shows in
// the traces under its own name ("tvcard") between the drivers' traffic, and
// is refused while a driver holds the bus, as the capture driver arbitrates.
#pragma once

#include "app/tvcard/commands/commands.h"
#include "card/capture/capture_driver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

// "0x61 (C2)": the 7-bit address and, in brackets, the byte the bus carries
// for a write to it, the form the drivers' settings use.
std::string device_address_text(std::uint8_t address7);
// The same from the address byte a driver's setting holds: "0x61 (C2)"; an
// odd byte shows as it is, "0x61 (C3)".
std::string address_byte_text(std::uint8_t byte);
// "w3@0x61 (C2)", "r1@0x61 (C2)".
std::string message_text(const BusMessage& message);

struct ClaimRefused {
    ULONG result = 0;
    ULONG status = 0;
};

struct I2cTransferResult {
    std::optional<ClaimRefused> refused; // the claim was not granted: nothing went on the bus
    ULONG cookie = 0;
    std::vector<std::vector<std::uint8_t>> read; // per message; empty for writes
    // Where the transfer stopped: the message, the byte in it (0 the address
    // byte, n the nth data byte) and the capture driver's result.
    struct Failure {
        std::size_t message = 0;
        std::size_t byte = 0;
        ULONG result = 0;
    };
    std::optional<Failure> failure;
};

struct GpioPokeResult {
    std::optional<ClaimRefused> refused;
    ULONG cookie = 0;
    ULONG result = 0; // of the access
    ULONG value = 0;  // what a read returned
};

class BusPoke {
  public:
    // The I2C bus clock the pokes run at, the drivers' own.
    static constexpr ULONG kClockRate = 100000;

    explicit BusPoke(card::CaptureDriver& capture) : capture_(capture) {}

    // The messages one after the other under one claim, with a repeated start
    // between them and a stop after the last, as i2ctransfer sends them; the
    // first byte that fails ends the transfer (the release sends the stop).
    I2cTransferResult transfer(const std::vector<BusMessage>& messages);
    // The levels of the pins in `mask`.
    GpioPokeResult gpio_read(ULONG mask);
    // Opens the pins in `mask` under the claim and drives them to `value`.
    GpioPokeResult gpio_write(ULONG mask, ULONG value);

  private:
    ULONG access(I2CAccessBlock& block, ULONG command, ULONG data, ULONG flags);
    GpioPokeResult gpio(ULONG command, ULONG mask, ULONG value);

    card::CaptureDriver& capture_;
};

} // namespace tvcard
