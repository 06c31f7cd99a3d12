#include "app/tvcard/commands/bus_writes.h"

#include "card/trace/trace_writers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace tvcard {

std::uint64_t trace_mark(const card::TraceRecorder& trace) {
    return trace.last_transaction_seq();
}

std::vector<BusWrite> writes_to(const card::TraceRecorder& trace, std::uint8_t address,
                                std::uint64_t after_mark) {
    std::vector<BusWrite> writes;
    trace.visit_transactions_to(address, after_mark, 0, [&](const card::I2cTransactionRecord& t) {
        if (t.read || t.address != address)
            return;
        BusWrite w;
        w.time = t.time;
        w.address = t.address;
        w.bytes = t.bytes;
        w.acknowledged = t.address_acked &&
                         std::all_of(t.acks.begin(), t.acks.end(), [](bool ack) { return ack; });
        writes.push_back(std::move(w));
    });
    return writes;
}

std::string address_text(std::uint8_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", address);
    return text;
}

nlohmann::json writes_json(const std::vector<BusWrite>& writes) {
    nlohmann::json list = nlohmann::json::array();
    for (const BusWrite& w : writes)
        list.push_back({{"time_100ns", w.time},
                        {"address", w.address},
                        {"bytes", w.bytes},
                        {"acknowledged", w.acknowledged}});
    return list;
}

std::string writes_text(const std::vector<BusWrite>& writes) {
    std::string out;
    for (const BusWrite& w : writes) {
        out += "  " + card::format_trace_time(w.time) + " s ";
        for (std::uint8_t b : w.bytes)
            out += " " + address_text(b);
        if (!w.acknowledged)
            out += "  (not acknowledged)";
        out += "\n";
    }
    return out;
}

} // namespace tvcard
