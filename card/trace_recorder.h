// Keeps the card's trace records in the order they happened. Writers for people
// and programs (trace_text_writer.h, trace_jsonl_writer.h) work from its
// snapshots. Safe to read while simulated threads run in the parallel mode.
#pragma once

#include "card/trace_records.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace card {

class TraceRecorder {
  public:
    void add_claim(ClaimRecord record);
    void add_access(I2cAccessRecord record);
    // Records that go on changing (a transaction while its bytes come, a query
    // until it is answered) are named by the seq these return; a record that
    // clear() dropped is no longer updated.
    std::uint64_t begin_transaction(I2cTransactionRecord record);
    void update_transaction(std::uint64_t seq,
                            const std::function<void(I2cTransactionRecord&)>& change);
    void add_gpio(GpioRecord record);
    std::uint64_t add_query(QueryRecord record);
    void update_query(std::uint64_t seq, const std::function<void(QueryRecord&)>& change);

    std::vector<ClaimRecord> claims() const;
    std::vector<I2cAccessRecord> accesses() const;
    std::vector<I2cTransactionRecord> transactions() const;
    std::vector<GpioRecord> gpio() const;
    std::vector<QueryRecord> queries() const;

    void clear();

  private:
    std::uint64_t next_seq();
    template <typename Record>
    static Record* find(std::vector<Record>& records, std::uint64_t seq);

    mutable std::mutex mutex_;
    std::uint64_t seq_ = 0;
    std::vector<ClaimRecord> claims_;
    std::vector<I2cAccessRecord> accesses_;
    std::vector<I2cTransactionRecord> transactions_;
    std::vector<GpioRecord> gpio_;
    std::vector<QueryRecord> queries_;
};

} // namespace card
