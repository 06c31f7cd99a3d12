// tvcard bus, gpio and regs write: the card poked by tvcard's own bus client,
// as i2ctransfer or a GPIO tool would, while the drivers run beside it.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/bus_activity.h"
#include "app/tvcard/commands/bus_poke.h"
#include "app/tvcard/commands/session.h"

#include "card/capture/capture_status.h"

#include <cstdio>

namespace tvcard {

namespace {

// The demodulator's registers are at this bus byte (write form).
constexpr std::uint8_t kDemodAddress7 = 0x14 >> 1;

std::string hex_digits(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t b : bytes)
        text += (text.empty() ? "" : " ") + hex_digits(b, 2);
    return text;
}

std::string result_text(ULONG result) {
    return std::string(card::capture_result_name(result)) + ", " + hex_digits(result, 2);
}

// Who answers on the card, for a hint after an address nobody acknowledged.
std::string chips_on_the_bus(const card::Card& card) {
    std::string text;
    for (unsigned address = 0; address < 0x100; address += 2)
        if (const card::I2cDevice* device = card.device_at(static_cast<std::uint8_t>(address)))
            text += std::string(text.empty() ? "" : ", ") + std::string(device->name()) + " at " +
                    device_address_text(static_cast<std::uint8_t>(address >> 1));
    return text.empty() ? "No chip answers on this card." : "On this card: " + text + ".";
}

[[noreturn]] void claim_refused(const char* what, const ClaimRefused& refused) {
    const ULONG why = refused.status != card::kCaptureOk ? refused.status : refused.result;
    throw CommandError(std::string("the capture driver refused tvcard's claim of the ") + what +
                           ": " + result_text(why),
                       why == card::kCaptureBusy
                           ? "A driver holds it now; try again (in the shell, after a wait)."
                           : "");
}

// Throws when the transfer did not go through, naming where it stopped.
void check_transfer(const I2cTransferResult& result, const std::vector<BusMessage>& messages,
                    const card::Card& card) {
    if (result.refused)
        claim_refused("I2C bus", *result.refused);
    if (!result.failure)
        return;
    const auto& failure = *result.failure;
    const BusMessage& message = messages[failure.message];
    const std::string where = failure.byte == 0 ? "the address byte"
                                                : (message.read ? "read byte " : "data byte ") +
                                                      std::to_string(failure.byte);
    throw CommandError(message_text(message) + ": " + where + " failed (" +
                           result_text(failure.result) + ")",
                       failure.result == card::kCaptureNoAcknowledge && failure.byte == 0
                           ? chips_on_the_bus(card)
                           : "The trace (--trace FILE, or trace on in the shell) shows the "
                             "transfer byte by byte.");
}

nlohmann::json messages_json(const std::vector<BusMessage>& messages,
                             const I2cTransferResult& result) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t m = 0; m < messages.size(); ++m) {
        const BusMessage& message = messages[m];
        list.push_back({{"direction", message.read ? "read" : "write"},
                        {"address", message.address},
                        {"address_8bit", message.address << 1},
                        {"bytes", message.read ? result.read[m] : message.bytes}});
    }
    return list;
}

std::string pins_text(ULONG mask, ULONG levels) {
    std::string text;
    for (unsigned pin = 0; pin < 32; ++pin)
        if (mask & (1u << pin))
            text += std::string(text.empty() ? "" : ", ") + "pin " + std::to_string(pin) +
                    ((levels >> pin) & 1 ? " high" : " low");
    return text;
}

} // namespace

Output Session::bus(const BusCommand& command) {
    card::Card& card = machine_.card();
    const std::uint64_t mark = activity_mark(card.trace());
    I2cTransferResult result = BusPoke(card.capture()).transfer(command.messages);
    check_transfer(result, command.messages, card);
    const auto events = bus_activity_since(card.trace(), mark);

    Output out;
    out.json = {{"command", "bus"},
                {"client", "tvcard"},
                {"cookie", result.cookie},
                {"messages", messages_json(command.messages, result)},
                {"bus", bus_activity_json(events)},
                {"time_100ns", machine_.now()}};
    out.text = "tvcard claimed the I2C bus (cookie " + hex_digits(result.cookie, 8) + ").\n";
    for (std::size_t m = 0; m < command.messages.size(); ++m) {
        const BusMessage& message = command.messages[m];
        out.text += "  " + message_text(message) + "  ";
        if (message.read)
            out.text += "read " + (result.read[m].empty() ? "nothing" : bytes_text(result.read[m]));
        else
            out.text += message.bytes.empty() ? "acknowledged (no data)"
                                              : bytes_text(message.bytes) + " acknowledged";
        out.text += "\n";
    }
    out.text += "tvcard released the bus.\n" + bus_activity_text(events);
    return out;
}

Output Session::gpio(const GpioCommand& command) {
    card::Card& card = machine_.card();
    const std::uint64_t mark = activity_mark(card.trace());
    const ULONG before = card.gpio_levels();
    BusPoke poke(card.capture());
    GpioPokeResult result =
        command.write ? poke.gpio_write(command.mask, command.value) : poke.gpio_read(command.mask);
    if (result.refused)
        claim_refused("GPIO block", *result.refused);
    if (result.result != card::kCaptureOk)
        throw CommandError(std::string("the capture driver refused tvcard's GPIO ") +
                           (command.write ? "write" : "read") + ": " + result_text(result.result));
    const ULONG after = card.gpio_levels();
    const auto events = bus_activity_since(card.trace(), mark);

    Output out;
    out.json = {{"command", "gpio"},
                {"client", "tvcard"},
                {"operation", command.write ? "write" : "read"},
                {"mask", command.mask},
                {"cookie", result.cookie},
                {"levels_before", before},
                {"levels_after", after},
                {"bus", bus_activity_json(events)}};
    if (command.write) {
        out.json["value"] = command.value;
        out.text = "tvcard drove GPIO pins " + hex_digits(command.mask, 8) + " to " +
                   hex_digits(command.value, 8) + ": levels " + hex_digits(before, 8) + " -> " +
                   hex_digits(after, 8) + " (" + pins_text(command.mask, after) + ").\n";
    } else {
        out.json["value"] = result.value;
        out.text =
            "GPIO pins " + hex_digits(command.mask, 8) + " read " + hex_digits(result.value, 8) +
            (command.mask == 0xFFFFFFFF ? "" : " (" + pins_text(command.mask, result.value) + ")") +
            ".\n";
    }
    out.text += bus_activity_text(events);
    return out;
}

Output Session::regs_write(const RegsWriteCommand& command) {
    card::Card& card = machine_.card();
    if (machine_.chips().demod == nullptr)
        throw CommandError("this card has no demodulator");
    const std::uint64_t mark = activity_mark(card.trace());
    BusMessage write{false, kDemodAddress7, {command.reg}, 0};
    write.bytes.insert(write.bytes.end(), command.values.begin(), command.values.end());
    const std::vector<BusMessage> writing = {write};
    I2cTransferResult wrote = BusPoke(card.capture()).transfer(writing);
    check_transfer(wrote, writing, card);
    // Read back from the same register on, as the chip's pointer steps.
    const std::vector<BusMessage> reading = {
        {false, kDemodAddress7, {command.reg}, 0},
        {true, kDemodAddress7, {}, static_cast<unsigned>(command.values.size())}};
    I2cTransferResult read = BusPoke(card.capture()).transfer(reading);
    check_transfer(read, reading, card);
    const auto events = bus_activity_since(card.trace(), mark);

    Output out;
    out.json = {{"command", "regs write"},         {"client", "tvcard"},
                {"address", kDemodAddress7},       {"register", command.reg},
                {"written", command.values},       {"read_back", read.read[1]},
                {"bus", bus_activity_json(events)}};
    out.text = "Demodulator at " + device_address_text(kDemodAddress7) + ": wrote " +
               bytes_text(command.values) + " from register " + hex_digits(command.reg, 2) +
               "; it reads back " + bytes_text(read.read[1]) + ".\n" + bus_activity_text(events);
    return out;
}

} // namespace tvcard
