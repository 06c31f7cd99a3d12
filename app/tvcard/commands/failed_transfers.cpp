#include "app/tvcard/commands/failed_transfers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace tvcard {

namespace {

bool failed(const card::I2cTransactionRecord& t) {
    if (!t.address_acked)
        return true;
    // A read's acknowledges are the master's own; a write's are the device's.
    return !t.read && std::find(t.acks.begin(), t.acks.end(), 0) != t.acks.end();
}

std::string address_text(std::uint8_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", address);
    return text;
}

} // namespace

FailedTransfers failed_transfers_since(const card::Card& card, std::uint64_t seq,
                                       std::uint64_t dropped) {
    FailedTransfers result;
    result.at_least = card.trace().dropped() > dropped;
    // Read in place (a long command's transactions are many); the chips'
    // names are looked up after, since the card's lock may not be taken
    // while the trace's is held.
    card.trace().visit_transactions_since(seq, [&](const card::I2cTransactionRecord& t) {
        if (!failed(t))
            return;
        const std::uint8_t address = static_cast<std::uint8_t>(t.address & 0xFE);
        auto it = std::find_if(result.devices.begin(), result.devices.end(),
                               [address](const FailedDevice& d) { return d.address == address; });
        if (it == result.devices.end()) {
            result.devices.push_back({address, std::string(), 0});
            it = result.devices.end() - 1;
        }
        ++it->count;
        ++result.count;
    });
    for (FailedDevice& d : result.devices)
        if (const card::I2cDevice* chip = card.device_at(d.address))
            d.device = chip->name();
    std::sort(result.devices.begin(), result.devices.end(),
              [](const FailedDevice& a, const FailedDevice& b) { return a.address < b.address; });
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
                address_text(d.address) + ")";
    }
    return text + ".\n";
}

nlohmann::json failed_transfers_json(const FailedTransfers& failed) {
    nlohmann::json devices = nlohmann::json::array();
    for (const FailedDevice& d : failed.devices)
        devices.push_back(
            {{"address", address_text(d.address)},
             {"device", d.device.empty() ? nlohmann::json() : nlohmann::json(d.device)},
             {"count", d.count}});
    return {{"count", failed.count}, {"at_least", failed.at_least}, {"devices", devices}};
}

} // namespace tvcard
