// Fault plans in JSON, so a scenario's failures live in a file next to it:
//
//     { "seed": 7,
//       "faults": [
//         { "kind": "i2c_nack", "byte": "address", "device": "0xC2", "at": 3, "count": 2 },
//         { "kind": "i2c_open", "effect": "status", "code": 5, "client": "tuner" },
//         { "kind": "gpio_write", "probability": 0.25, "seed": 11 },
//         { "kind": "query", "interface": "gpio", "answer": "pending", "delay_ms": 20 },
//         { "kind": "allocation", "what": "irp", "image": "plimtor", "at": 2 },
//         { "kind": "registry", "value": "TunerType", "effect": "too_long", "length": 64 },
//         { "kind": "thread_creation" },
//         { "kind": "filter_registration", "status": "0xC000009A" } ] }
//
// Every fault has a "kind" and a trigger: "at" (from 1, default 1) and "count"
// (default 1; 0 for every occurrence from "at" on), or "probability" (above 0,
// at most 1) with an optional "seed" (else the plan's "seed") and an optional
// "count" limit. Each kind's own members, and how they are read and written,
// are in its entry of fault_kinds.h (`tvcard help faults` lists them). Codes,
// statuses and device addresses are numbers or "0x" hexadecimal strings; a
// device is its write address (bit 0 clear). Comments (// and /* */) are
// allowed; an unknown member is refused, so a misspelt one does not pass
// unnoticed.
#pragma once

#include "card/faults/fault_plan.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace card {

// Larger plan texts are refused unread.
inline constexpr std::size_t kMaxFaultPlanBytes = 1u << 20;
inline constexpr std::size_t kMaxFaultPlanFaults = 4096;

// What is wrong with a plan, in one line naming the source, the place and the
// fault:
//   fault plan 'boot.json', line 4, column 17: faults[2].byte: "adress" is not a
//   byte position (address, register, data)
//   fault plan 'boot.json', line 3, column 5: not JSON: syntax error ...
class FaultPlanError : public std::runtime_error {
  public:
    FaultPlanError(const std::string& message, std::string path, std::size_t line,
                   std::size_t column)
        : std::runtime_error(message), path_(std::move(path)), line_(line), column_(column) {}

    // "faults[2].byte"; "" for the whole plan or a syntax error.
    const std::string& path() const { return path_; }
    // Where in the text, from 1; 0 when the text was not read at all.
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

  private:
    std::string path_;
    std::size_t line_;
    std::size_t column_;
};

// `source` names the text in messages ("fault plan 'boot.json'").
FaultPlan parse_fault_plan(std::string_view text, std::string_view source = "fault plan");
FaultPlan load_fault_plan(const std::string& path);

// The plan in the form parse_fault_plan reads, every member written.
std::string fault_plan_to_json(const FaultPlan& plan);

} // namespace card
