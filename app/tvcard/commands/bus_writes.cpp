#include "app/tvcard/commands/bus_writes.h"

#include "card/trace/trace_writers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace tvcard {

std::uint64_t trace_mark(const card::TraceRecorder& trace) {
    return trace.last_transaction_seq();
}

namespace {

bool is_write_to(const card::I2cTransactionRecord& t, std::uint8_t address) {
    return !t.read && t.address == address;
}

BusWrite write_of(const card::I2cTransactionRecord& t) {
    BusWrite w;
    w.time = t.time;
    w.address = t.address;
    w.bytes = t.bytes;
    w.acknowledged =
        t.address_acked && std::all_of(t.acks.begin(), t.acks.end(), [](bool ack) { return ack; });
    return w;
}

} // namespace

std::vector<BusWrite> writes_to(const card::TraceRecorder& trace, std::uint8_t address,
                                std::uint64_t after_mark) {
    std::vector<BusWrite> writes;
    trace.visit_transactions_to(address, after_mark, 0, [&](const card::I2cTransactionRecord& t) {
        if (is_write_to(t, address))
            writes.push_back(write_of(t));
    });
    return writes;
}

BusWriteFold::BusWriteFold(const card::TraceRecorder& trace, std::uint8_t address,
                           std::uint64_t after_mark, hk::VirtualTime from)
    : trace_(trace), address_(address), after_seq_(after_mark), keep_(trace, from) {}

std::optional<card::I2cTransactionRecord> BusWriteFold::fold_finished(hk::VirtualTime now) {
    // On a bus only one transaction is open at a time, the last begun.
    std::optional<card::I2cTransactionRecord> open;
    trace_.visit_transactions_to(address_, after_seq_, 0, [&](const card::I2cTransactionRecord& t) {
        if (t.end == card::TransactionEnd::Open) {
            open = t;
            return;
        }
        if (is_write_to(t, address_))
            folded_.push_back(write_of(t));
        after_seq_ = t.seq;
    });
    // What is still to come to the address begins at the open transaction
    // or from now on; the rest of the trace may go.
    keep_.move_to(open ? open->time : now);
    return open;
}

std::vector<BusWrite> BusWriteFold::look(hk::VirtualTime now) {
    const std::optional<card::I2cTransactionRecord> open = fold_finished(now);
    std::vector<BusWrite> writes = folded_;
    if (open && is_write_to(*open, address_))
        writes.push_back(write_of(*open));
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
