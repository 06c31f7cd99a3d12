// Everything that crossed the card's bus and GPIO lines after a mark, in the
// trace's words, for the commands that show what a request did (or that it
// did nothing) down on the card.
#pragma once

#include "card/trace/trace_recorder.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tvcard {

struct BusEvent {
    std::uint64_t seq = 0;
    hk::VirtualTime time = 0;
    std::string line; // as the text trace writes it
};

// A mark before every record still to come, of any kind.
std::uint64_t activity_mark(const card::TraceRecorder& trace);
// The I2C transactions and GPIO accesses after `mark`, in the order they happened.
std::vector<BusEvent> bus_activity_since(const card::TraceRecorder& trace, std::uint64_t mark);

nlohmann::json bus_activity_json(const std::vector<BusEvent>& events);
// "On the bus: nothing.\n", or "On the bus:\n" and a line an event.
std::string bus_activity_text(const std::vector<BusEvent>& events);

} // namespace tvcard
