#include "app/tvcard/commands/failed_transfers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace tvcard {

namespace {

std::string hex_address_text(std::uint8_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", address);
    return text;
}

} // namespace

FailedTransfers failed_transfers_since(const FailedTransferMark& mark) {
    FailedTransfers result;
    const card::FailedTransferTally::Since since =
        mark.card().trace().failed_transfers_since(mark.name());
    result.at_least = since.uncertain;
    // By address, as the tally is.
    for (std::size_t d = 0; d < since.by_device.size(); ++d) {
        if (since.by_device[d] == 0)
            continue;
        const std::uint8_t address = static_cast<std::uint8_t>(d << 1);
        const card::I2cDevice* chip = mark.card().device_at(address);
        result.devices.push_back(
            {address, chip != nullptr ? chip->name() : std::string(), since.by_device[d]});
        result.count += since.by_device[d];
    }
    return result;
}

std::string failed_transfers_text(const FailedTransfers& failed) {
    if (failed.count == 0)
        return "";
    std::string text = (failed.at_least ? "At least " : "") + std::to_string(failed.count) +
                       (failed.count == 1 ? " bus transfer" : " bus transfers") +
                       " failed during this command, although the drivers reported success:";
    for (std::size_t i = 0; i < failed.devices.size(); ++i) {
        const FailedDevice& d = failed.devices[i];
        text += (i == 0 ? " " : ", ") + std::to_string(d.count) + " to " +
                (d.device.empty() ? "no device" : "the " + d.device) + " (" +
                hex_address_text(d.address) + ")";
    }
    return text + ".\n";
}

nlohmann::json failed_transfers_json(const FailedTransfers& failed) {
    nlohmann::json devices = nlohmann::json::array();
    for (const FailedDevice& d : failed.devices)
        devices.push_back(
            {{"address", hex_address_text(d.address)},
             {"device", d.device.empty() ? nlohmann::json() : nlohmann::json(d.device)},
             {"count", d.count}});
    return {{"count", failed.count}, {"at_least", failed.at_least}, {"devices", devices}};
}

} // namespace tvcard
