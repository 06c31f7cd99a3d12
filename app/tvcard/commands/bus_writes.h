// The I2C writes the card's trace shows at one address (the PLL bytes that
// went to the tuner module), since a mark.
#pragma once

#include "card/trace/trace_recorder.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tvcard {

struct BusWrite {
    hk::VirtualTime time = 0;
    std::uint8_t address = 0; // write form
    std::vector<std::uint8_t> bytes;
    bool acknowledged = false; // the address and every byte
};

// A mark before the transactions still to come.
std::uint64_t trace_mark(const card::TraceRecorder& trace);
std::vector<BusWrite> writes_to(const card::TraceRecorder& trace, std::uint8_t address,
                                std::uint64_t after_mark);

nlohmann::json writes_json(const std::vector<BusWrite>& writes);
// One write a line: "  0.0012345 s  06 B0 CE A3", "(not acknowledged)" after a refused one.
std::string writes_text(const std::vector<BusWrite>& writes);
std::string address_text(std::uint8_t address); // "C2"

} // namespace tvcard
