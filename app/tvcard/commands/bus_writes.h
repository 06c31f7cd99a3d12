// The I2C writes the card's trace shows at one address (the PLL bytes that
// went to the tuner module), since a mark.
#pragma once

#include "card/trace/trace_recorder.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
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

// The same writes for a reader that reads them after a long wait (a tune's
// wait for lock, a second of the tracking thread's traffic): each look takes
// the writes finished since the one before, so the trace need keep only what
// has not been looked at, not everything since the mark. A write still going
// at a look is read as far as it has come, as writes_to reads it, and again
// at the next.
class BusWriteFold {
  public:
    // The trace must still keep what came after the mark, from `from` on.
    BusWriteFold(const card::TraceRecorder& trace, std::uint8_t address, std::uint64_t after_mark,
                 hk::VirtualTime from);
    // What writes_to(trace, address, after_mark) gives at `now`, the virtual
    // time: what is still to come begins then.
    std::vector<BusWrite> look(hk::VirtualTime now);
    // Takes in the writes finished by `now`, for a look later.
    void fold(hk::VirtualTime now) { fold_finished(now); }

  private:
    // Returns the transaction still going at the address, if any.
    std::optional<card::I2cTransactionRecord> fold_finished(hk::VirtualTime now);

    const card::TraceRecorder& trace_;
    std::uint8_t address_;
    std::uint64_t after_seq_; // the last transaction to the address looked at, or the mark
    std::vector<BusWrite> folded_;
    card::TraceKeep keep_;
};

nlohmann::json writes_json(const std::vector<BusWrite>& writes);
// One write a line: "  0.0012345 s  06 B0 CE A3", "(not acknowledged)" after a refused one.
std::string writes_text(const std::vector<BusWrite>& writes);
std::string address_text(std::uint8_t address); // "C2"

} // namespace tvcard
