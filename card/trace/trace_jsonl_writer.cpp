#include "card/trace/trace_writers.h"

#include <nlohmann/json.hpp>

#include <map>

namespace card {

namespace {

using nlohmann::json;

const char* end_name(TransactionEnd end) {
    switch (end) {
    case TransactionEnd::Open:
        return "open";
    case TransactionEnd::Stop:
        return "stop";
    case TransactionEnd::RepeatedStart:
        return "repeated start";
    case TransactionEnd::Released:
        return "released";
    }
    return "open";
}

const char* query_name(QueryKind kind) {
    switch (kind) {
    case QueryKind::I2cInterface:
        return "i2c interface";
    case QueryKind::GpioInterface:
        return "gpio interface";
    case QueryKind::VideoCommand:
        return "video command";
    case QueryKind::Unknown:
        return "unknown";
    }
    return "unknown";
}

json to_json(const ClaimRecord& r) {
    return {{"type", "claim"},
            {"seq", r.seq},
            {"time", r.time},
            {"client", r.client.str()},
            {"bus", r.bus == ClaimBus::I2c ? "i2c" : "gpio"},
            {"open", r.open},
            {"cookie", r.cookie},
            {"clock_rate", r.clock_rate},
            {"result", r.result},
            {"status", r.status}};
}

json to_json(const I2cAccessRecord& r) {
    return {{"type", "access"},
            {"seq", r.seq},
            {"time", r.time},
            {"end_time", r.end_time},
            {"client", r.client.str()},
            {"command", r.command},
            {"cookie", r.cookie},
            {"data_in", r.data_in},
            {"data_out", r.data_out},
            {"flags", r.flags},
            {"clock_rate", r.clock_rate},
            {"result", r.result},
            {"transaction", r.transaction_seq}};
}

json acks_json(const AckList& acks) {
    json out = json::array();
    for (std::size_t i = 0; i < acks.size(); ++i)
        out.push_back(acks[i]);
    return out;
}

json to_json(const I2cTransactionRecord& r) {
    return {{"type", "transaction"},
            {"seq", r.seq},
            {"time", r.time},
            {"end_time", r.end_time},
            {"client", r.client.str()},
            {"repeated_start", r.repeated_start},
            {"address", r.address},
            {"read", r.read},
            {"address_acked", r.address_acked},
            {"device", r.device.str()},
            {"bytes", std::vector<std::uint8_t>(r.bytes)},
            {"acks", acks_json(r.acks)},
            {"end", end_name(r.end)}};
}

json to_json(const GpioRecord& r) {
    return {{"type", "gpio"},
            {"seq", r.seq},
            {"time", r.time},
            {"client", r.client.str()},
            {"operation", gpio_operation_name(r.operation)},
            {"cookie", r.cookie},
            {"mask", r.mask},
            {"value", r.value},
            {"levels_before", r.levels_before},
            {"levels_after", r.levels_after},
            {"result", r.result}};
}

json to_json(const QueryRecord& r) {
    return {{"type", "query"},
            {"seq", r.seq},
            {"time", r.time},
            {"client", r.client.str()},
            {"kind", query_name(r.kind)},
            {"size", r.size},
            {"version", r.version},
            {"mode", r.mode},
            {"filled", r.filled},
            {"answered", r.answered},
            {"status", static_cast<ULONG>(r.status)},
            {"command", r.command},
            {"value", r.value}};
}

template <typename Record>
void collect(std::map<std::uint64_t, json>& lines, const std::vector<Record>& records) {
    for (const Record& record : records)
        lines.emplace(record.seq, to_json(record));
}

} // namespace

void write_jsonl_trace(std::ostream& out, const TraceRecorder& trace) {
    std::map<std::uint64_t, json> lines;
    collect(lines, trace.claims());
    collect(lines, trace.accesses());
    collect(lines, trace.transactions());
    collect(lines, trace.gpio());
    collect(lines, trace.queries());
    // Names come from whatever ran: bytes that are not UTF-8 are replaced,
    // not thrown on half-way through the file.
    for (const auto& [seq, line] : lines)
        out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

} // namespace card
