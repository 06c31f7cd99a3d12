#include "card/capture/capture_status.h"
#include "card/trace/trace_writers.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace card {

namespace {

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string hex8(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

const char* end_mark(TransactionEnd end) {
    switch (end) {
    case TransactionEnd::Stop:
        return " P";
    case TransactionEnd::Released:
        return " P*";
    case TransactionEnd::RepeatedStart:
        return "";
    case TransactionEnd::Open:
        return " ...";
    }
    return "";
}

// The text line's shorter word for opening the pins.
const char* gpio_text_word(GpioOperation operation) {
    switch (operation) {
    case GpioOperation::OpenPins:
        return "open";
    case GpioOperation::Write:
        return "write";
    case GpioOperation::Read:
        return "read";
    case GpioOperation::Unknown:
        return "unknown";
    }
    return "unknown";
}

} // namespace

std::string format_trace_time(hk::VirtualTime time) {
    const bool negative = time < 0;
    const hk::VirtualTime magnitude = negative ? -time : time;
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%07lld", negative ? "-" : "",
                  static_cast<long long>(magnitude / hk::kSecond),
                  static_cast<long long>(magnitude % hk::kSecond));
    return text;
}

std::string transaction_line(const I2cTransactionRecord& t) {
    std::string line = format_trace_time(t.time) + " " + t.client;
    line += t.repeated_start ? " Sr " : " S ";
    line += t.read ? "R " : "W ";
    line += hex2(t.address);
    line += t.address_acked ? " A" : " N";
    for (std::size_t i = 0; i < t.bytes.size(); ++i) {
        line += " " + hex2(t.bytes[i]);
        line += (i < t.acks.size() && t.acks[i]) ? " A" : " N";
    }
    line += end_mark(t.end);
    return line;
}

std::string gpio_line(const GpioRecord& r) {
    std::string line = format_trace_time(r.time) + " " + r.client + " GPIO " +
                       gpio_text_word(r.operation) + " mask " + hex8(r.mask);
    if (r.operation == GpioOperation::Write || r.operation == GpioOperation::Read)
        line += " value " + hex8(r.value);
    if (r.operation == GpioOperation::Write)
        line += " levels " + hex8(r.levels_before) + " -> " + hex8(r.levels_after);
    if (r.result != kCaptureOk)
        line += " refused: " + std::string(capture_result_name(r.result));
    return line;
}

void write_text_trace(std::ostream& out, const TraceRecorder& trace) {
    // Transactions and GPIO writes, merged by sequence number.
    std::map<std::uint64_t, std::string> lines;
    for (const auto& t : trace.transactions())
        lines.emplace(t.seq, transaction_line(t));
    for (const auto& g : trace.gpio()) {
        if (g.operation == GpioOperation::Write)
            lines.emplace(g.seq, gpio_line(g));
    }
    for (const auto& [seq, line] : lines)
        out << line << '\n';
}

} // namespace card
