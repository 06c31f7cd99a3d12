#include "app/tvcard/commands/bus_poke.h"

#include "card/capture/capture_status.h"

#include <cstdio>

namespace tvcard {

namespace {

constexpr card::ClientFunction kClient = card::ClientFunction::Tvcard;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

std::string device_address_text(std::uint8_t address7) {
    return "0x" + hex(address7, 2) + " (" + hex(static_cast<unsigned>(address7) << 1, 2) + ")";
}

std::string address_byte_text(std::uint8_t byte) {
    return "0x" + hex(byte >> 1, 2) + " (" + hex(byte, 2) + ")";
}

std::string message_text(const BusMessage& message) {
    const unsigned length =
        message.read ? message.length : static_cast<unsigned>(message.bytes.size());
    return std::string(message.read ? "r" : "w") + std::to_string(length) + "@" +
           device_address_text(message.address);
}

ULONG BusPoke::access(I2CAccessBlock& block, ULONG command, ULONG data, ULONG flags) {
    block.Command = command;
    block.Data = data;
    block.Flags = flags;
    block.ClockRate = kClockRate;
    return capture_.i2c_access(kClient, &block);
}

I2cTransferResult BusPoke::transfer(const std::vector<BusMessage>& messages) {
    I2cTransferResult result;
    I2CAccessBlock block{};
    block.ClockRate = kClockRate;
    // A busy bus is refused with the call itself succeeding and "busy" in Status.
    if (ULONG opened = capture_.i2c_open(kClient, 1, &block);
        opened != card::kCaptureOk || block.Status != card::kCaptureOk) {
        result.refused = ClaimRefused{opened, block.Status};
        return result;
    }
    result.cookie = block.Cookie;
    for (std::size_t m = 0; m < messages.size() && !result.failure; ++m) {
        const BusMessage& message = messages[m];
        const bool last_message = m + 1 == messages.size();
        const unsigned length =
            message.read ? message.length : static_cast<unsigned>(message.bytes.size());
        result.read.emplace_back();
        // The address byte: a (repeated) start, and the stop too when nothing follows.
        ULONG flags = I2C_FLAGS_START | I2C_FLAGS_ACK;
        if (length == 0 && last_message)
            flags |= I2C_FLAGS_STOP;
        const ULONG address_byte =
            (static_cast<ULONG>(message.address) << 1) | (message.read ? 1 : 0);
        if (ULONG r = access(block, I2C_COMMAND_WRITE, address_byte, flags);
            r != card::kCaptureOk) {
            result.failure = I2cTransferResult::Failure{m, 0, r};
            break;
        }
        for (unsigned i = 0; i < length; ++i) {
            const bool last_byte = i + 1 == length;
            ULONG byte_flags = last_byte && last_message ? I2C_FLAGS_STOP : 0;
            ULONG r;
            if (message.read) {
                // The master acknowledges every byte but the message's last.
                if (!last_byte)
                    byte_flags |= I2C_FLAGS_ACK;
                r = access(block, I2C_COMMAND_READ, 0, byte_flags);
                if (r == card::kCaptureOk)
                    result.read.back().push_back(static_cast<std::uint8_t>(block.Data & 0xFF));
            } else {
                r = access(block, I2C_COMMAND_WRITE, message.bytes[i], byte_flags | I2C_FLAGS_ACK);
            }
            if (r != card::kCaptureOk) {
                result.failure = I2cTransferResult::Failure{m, i + 1, r};
                break;
            }
        }
    }
    // The release ends a transaction left open by a failure with its stop.
    capture_.i2c_open(kClient, 0, &block);
    return result;
}

GpioPokeResult BusPoke::gpio(ULONG command, ULONG mask, ULONG value) {
    GpioPokeResult result;
    GPIOAccessBlock block{};
    if (ULONG opened = capture_.gpio_open(kClient, 1, &block);
        opened != card::kCaptureOk || block.Status != card::kCaptureOk) {
        result.refused = ClaimRefused{opened, block.Status};
        return result;
    }
    result.cookie = block.Cookie;
    ULONG pins = mask;
    ULONG data = value;
    block.pPinMask = &pins;
    block.pValue = &data;
    if (command == GPIO_COMMAND_WRITE) {
        block.Command = GPIO_COMMAND_OPEN_PINS;
        result.result = capture_.gpio_access(kClient, &block);
    }
    if (result.result == card::kCaptureOk) {
        block.Command = command;
        result.result = capture_.gpio_access(kClient, &block);
        result.value = data;
    }
    capture_.gpio_open(kClient, 0, &block);
    return result;
}

GpioPokeResult BusPoke::gpio_read(ULONG mask) {
    return gpio(GPIO_COMMAND_READ, mask, 0);
}

GpioPokeResult BusPoke::gpio_write(ULONG mask, ULONG value) {
    return gpio(GPIO_COMMAND_WRITE, mask, value);
}

} // namespace tvcard
