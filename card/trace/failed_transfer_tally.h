// Counts, per device, the I2C transactions a device did not acknowledge (its
// address, or a byte written to it: a read's acknowledges are the master's
// own), as they happen. A reader that marks where it starts learns how many
// failed after its mark, however few records the trace keeps: a long command
// under a fault plan fails hundreds of thousands of transfers, and a count
// read back from the kept records would be only "at least" the few kept.
#pragma once

#include "card/trace/trace_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace card {

class FailedTransferTally {
  public:
    // Indexed by the device's write address >> 1.
    using Counts = std::array<std::uint64_t, 128>;

    struct Since {
        Counts by_device{};
        // A byte came to a transaction the trace no longer keeps, so whether
        // it failed is not known: the counts are a lower bound.
        bool uncertain = false;
    };

    // The transaction `seq` began (it is the open one from now on).
    void begin(std::uint64_t seq, std::uint8_t address, bool read, bool address_acked) {
        open_seq_ = seq;
        open_address_ = address;
        open_can_fail_ = address_acked && !read;
        if (!address_acked)
            failed(seq, address);
    }
    // A byte of the transaction `seq` went on the wire. `kept` is its record
    // as it was before the byte, null when the trace no longer keeps it.
    void byte(std::uint64_t seq, bool ack, const I2cTransactionRecord* kept) {
        if (!ack)
            not_acknowledged(seq, kept);
    }

    // Counting the transactions begun after `seq` (the last seq recorded):
    // returns the mark's name for since() and unmark().
    std::uint64_t mark(std::uint64_t seq);
    Since since(std::uint64_t mark) const;
    void unmark(std::uint64_t mark);

  private:
    struct Mark {
        std::uint64_t name = 0;
        std::uint64_t seq = 0;
        Counts at_mark{};
        // Transactions begun before the mark that failed after it: a
        // transaction still open at the mark can fail at a later byte.
        Counts begun_before{};
        std::uint64_t lost_at_mark = 0;
    };

    void failed(std::uint64_t seq, std::uint8_t address);
    void not_acknowledged(std::uint64_t seq, const I2cTransactionRecord* kept);

    Counts counts_{};
    // Bytes that came to a transaction neither open nor kept and might have
    // failed it.
    std::uint64_t lost_ = 0;
    // The transaction begun last, and whether a byte can still fail it.
    std::uint64_t open_seq_ = 0;
    std::uint8_t open_address_ = 0;
    bool open_can_fail_ = false;
    std::vector<Mark> marks_;
    std::uint64_t next_mark_ = 0;
};

} // namespace card
