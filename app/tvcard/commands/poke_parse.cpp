// The bus pokes as written on the command line or in a script: bus in
// i2ctransfer's notation, gpio read|write, regs write.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/commands/quantities.h"

#include <cstdio>

namespace tvcard {

namespace {

const char* kBusUsage = "Write it as: bus [--8bit] {w|r}LENGTH@ADDRESS [BYTE...] ..., e.g. "
                        "bus w3@0x61 0x06 0xb0 0xce r1@0x61";
const char* kGpioUsage = "Write it as: gpio read [MASK] | gpio write MASK VALUE";
const char* kRegsWriteUsage = "Write it as: regs write REG VALUE..., e.g. regs write 0x40 0x00";

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::uint8_t byte_of(const std::string& word, const std::string& what, const char* usage) {
    auto number = parse_integer(word);
    if (!number || *number < 0 || *number > 0xFF)
        throw UsageError(what + " '" + word + "' is not a byte (0 to 255, or 0x00 to 0xFF)", usage);
    return static_cast<std::uint8_t>(*number);
}

std::uint32_t word_of(const std::string& word, const std::string& what, const char* usage) {
    auto number = parse_integer(word);
    if (!number || *number < 0 || *number > 0xFFFFFFFFLL)
        throw UsageError(what + " '" + word + "' is not a 32-bit value (0x00000008 ...)", usage);
    return static_cast<std::uint32_t>(*number);
}

// The address of a message: 7-bit, or with --8bit the byte the bus carries
// for a write (bit 0 clear), as the drivers' settings give it.
std::uint8_t address_of(const std::string& word, bool eight_bit) {
    auto number = parse_integer(word);
    if (!number || *number < 0 || *number > 0xFF)
        throw UsageError("'" + word + "' is not a bus address", kBusUsage);
    const unsigned value = static_cast<unsigned>(*number);
    if (eight_bit) {
        if (value & 1)
            throw UsageError("the 8-bit address " + hex2(value) + " has its read bit set",
                             "Give the write form, " + hex2(value & 0xFE) +
                                 " (the read bit is the message's r or w).");
        return static_cast<std::uint8_t>(value >> 1);
    }
    if (value > 0x7F)
        throw UsageError("address " + hex2(value) + " is not a 7-bit address",
                         "Addresses are 7-bit, as i2ctransfer takes them: " + hex2(value >> 1) +
                             " for the byte " + hex2(value & 0xFE) +
                             "; or give --8bit before the messages.");
    return static_cast<std::uint8_t>(value);
}

BusCommand parse_bus(const std::vector<std::string>& words) {
    BusCommand bus;
    bool eight_bit = false;
    std::optional<std::uint8_t> last_address;
    std::size_t i = 1;
    if (i < words.size() && words[i] == "--8bit") {
        eight_bit = true;
        ++i;
    }
    while (i < words.size()) {
        const std::string& word = words[i++];
        if (word.size() < 2 || (word[0] != 'w' && word[0] != 'r'))
            throw UsageError("'" + word + "' is not a message (w3@0x61, r1@0x61)", kBusUsage);
        BusMessage message;
        message.read = word[0] == 'r';
        const std::size_t at = word.find('@');
        auto length = parse_integer(word.substr(1, at == std::string::npos ? at : at - 1));
        if (!length || *length < 0 || *length > 256)
            throw UsageError("message '" + word + "' needs a length from 0 to 256", kBusUsage);
        if (at != std::string::npos)
            last_address = address_of(word.substr(at + 1), eight_bit);
        else if (!last_address)
            throw UsageError("message '" + word + "' needs an address (" + word + "@0x61)",
                             kBusUsage);
        message.address = *last_address;
        if (message.read) {
            message.length = static_cast<unsigned>(*length);
        } else {
            for (std::int64_t b = 0; b < *length; ++b) {
                if (i >= words.size())
                    throw UsageError("message '" + word + "' needs " + std::to_string(*length) +
                                         " data bytes and got " + std::to_string(b),
                                     kBusUsage);
                message.bytes.push_back(byte_of(words[i++], "data byte", kBusUsage));
            }
        }
        bus.messages.push_back(std::move(message));
    }
    if (bus.messages.empty())
        throw UsageError("bus needs at least one message", kBusUsage);
    return bus;
}

GpioCommand parse_gpio(const std::vector<std::string>& words) {
    GpioCommand gpio;
    if (words.size() >= 2 && words[1] == "read" && words.size() <= 3) {
        if (words.size() == 3)
            gpio.mask = word_of(words[2], "mask", kGpioUsage);
        return gpio;
    }
    if (words.size() == 4 && words[1] == "write") {
        gpio.write = true;
        gpio.mask = word_of(words[2], "mask", kGpioUsage);
        gpio.value = word_of(words[3], "value", kGpioUsage);
        if (gpio.mask == 0)
            throw UsageError("gpio write needs a mask with at least one pin", kGpioUsage);
        return gpio;
    }
    throw UsageError(words.size() < 2 ? "gpio needs read or write"
                                      : "gpio does not take '" + command_text(words) + "'",
                     kGpioUsage);
}

RegsWriteCommand parse_regs_write(const std::vector<std::string>& words) {
    if (words.size() < 4)
        throw UsageError("regs write needs a register and at least one value", kRegsWriteUsage);
    RegsWriteCommand regs;
    regs.reg = byte_of(words[2], "register", kRegsWriteUsage);
    for (std::size_t i = 3; i < words.size(); ++i)
        regs.values.push_back(byte_of(words[i], "value", kRegsWriteUsage));
    return regs;
}

} // namespace

std::optional<Command> parse_poke_command(const std::vector<std::string>& words) {
    const std::string& name = words[0];
    if (name == "bus")
        return parse_bus(words);
    if (name == "gpio")
        return parse_gpio(words);
    if (name == "regs" && words.size() > 1 && words[1] == "write")
        return parse_regs_write(words);
    return std::nullopt;
}

} // namespace tvcard
