#include "app/tvcard/commands/bus_activity.h"

#include "card/trace/trace_writers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tvcard {

std::uint64_t activity_mark(const card::TraceRecorder& trace) {
    return trace.last_seq();
}

std::vector<BusEvent> bus_activity_since(const card::TraceRecorder& trace, std::uint64_t mark) {
    std::vector<BusEvent> events;
    for (const card::I2cTransactionRecord& t : trace.transactions_since(mark))
        events.push_back({t.seq, t.time, card::transaction_line(t)});
    for (const card::GpioRecord& g : trace.gpio())
        if (g.seq > mark)
            events.push_back({g.seq, g.time, card::gpio_line(g)});
    std::sort(events.begin(), events.end(),
              [](const BusEvent& a, const BusEvent& b) { return a.seq < b.seq; });
    return events;
}

nlohmann::json bus_activity_json(const std::vector<BusEvent>& events) {
    nlohmann::json list = nlohmann::json::array();
    for (const BusEvent& e : events)
        list.push_back({{"time_100ns", e.time}, {"line", e.line}});
    return list;
}

std::string bus_activity_text(const std::vector<BusEvent>& events) {
    if (events.empty())
        return "On the bus: nothing.\n";
    std::string text = "On the bus:\n";
    for (const BusEvent& e : events)
        text += "  " + e.line + "\n";
    return text;
}

} // namespace tvcard
