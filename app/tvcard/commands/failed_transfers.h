// Bus transfers that failed during a command whose requests the drivers
// completed successfully: a lock that never came because the demodulator did
// not answer, a route whose audio programming went unacknowledged. The drivers
// only print such failures; the result says so, in words and in JSON.
#pragma once

#include "card/card.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tvcard {

struct FailedDevice {
    std::uint8_t address = 0; // write form
    std::string device;       // the model at the address, "" when none answers there
    std::size_t count = 0;
};

struct FailedTransfers {
    std::size_t count = 0;
    // A byte came to a transaction the trace no longer kept: the count is a
    // lower bound.
    bool at_least = false;
    std::vector<FailedDevice> devices; // by address
};

// Where a command starts counting its failed transfers: the card's trace
// tallies them as they happen while the mark lives, so the count does not
// depend on how many records the trace keeps.
class FailedTransferMark {
  public:
    explicit FailedTransferMark(const card::Card& card)
        : card_(card), mark_(card.trace().mark_failed_transfers()) {}
    FailedTransferMark(const FailedTransferMark&) = delete;
    FailedTransferMark& operator=(const FailedTransferMark&) = delete;
    ~FailedTransferMark() { card_.trace().unmark_failed_transfers(mark_); }

    const card::Card& card() const { return card_; }
    std::uint64_t name() const { return mark_; }

  private:
    const card::Card& card_;
    std::uint64_t mark_;
};

// I2C transactions begun after the mark that a device did not acknowledge
// (its address or a byte written to it), named by the chip the card has at
// the address (a chip held in reset answers nothing, but is there).
FailedTransfers failed_transfers_since(const FailedTransferMark& mark);

// "51 bus transfers failed during this command, although the drivers reported
// success: 51 to the demodulator (0x14).\n"; empty for none.
std::string failed_transfers_text(const FailedTransfers& failed);
// {"count": 51, "at_least": false,
//  "devices": [{"address": "0x14", "device": "demodulator", "count": 51}]}
nlohmann::json failed_transfers_json(const FailedTransfers& failed);

} // namespace tvcard
