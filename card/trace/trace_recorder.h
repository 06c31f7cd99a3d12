// Keeps the card's trace records in the order they happened. Writers for people
// and programs (trace_text_writer.h, trace_jsonl_writer.h) work from its
// snapshots. Safe to read while simulated threads run in the parallel mode.
//
// Readers that come back again and again (a scan at each channel, a watch at
// each poll) take a mark and visit what came after it in place: the visits
// find their first record by halving or through the index of transactions by
// device, and copy nothing.
//
// A long run (hours of tracking) makes millions of records, so the recorder
// keeps at most the last `limit` records of each kind and drops the oldest;
// 0 keeps none. The counts go on counting what was recorded in all.
#pragma once

#include "card/trace/trace_records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace card {

class TraceRecorder {
  public:
    static constexpr std::size_t kDefaultLimit = 1'000'000;

    void add_claim(ClaimRecord record);
    void add_access(I2cAccessRecord record);
    // Records that go on changing (a transaction while its bytes come, a query
    // until it is answered) are named by the seq these return; a record that
    // clear() or the limit dropped is no longer updated.
    std::uint64_t begin_transaction(I2cTransactionRecord record);
    // A byte of the transaction went on the wire, ending at `end_time`.
    void append_byte(std::uint64_t seq, std::uint8_t byte, bool ack, hk::VirtualTime end_time);
    void end_transaction(std::uint64_t seq, TransactionEnd how, hk::VirtualTime end_time);
    void add_gpio(GpioRecord record);
    std::uint64_t add_query(QueryRecord record);
    void update_query(std::uint64_t seq, const std::function<void(QueryRecord&)>& change);

    std::vector<ClaimRecord> claims() const;
    std::vector<I2cAccessRecord> accesses() const;
    std::vector<I2cTransactionRecord> transactions() const;
    std::vector<GpioRecord> gpio() const;
    std::vector<QueryRecord> queries() const;

    // The kept records with a seq above `seq`: what came after a mark taken
    // with last_seq().
    std::vector<I2cAccessRecord> accesses_since(std::uint64_t seq) const;
    std::vector<I2cTransactionRecord> transactions_since(std::uint64_t seq) const;
    std::uint64_t last_seq() const;
    // The seq of the last transaction begun, 0 before the first: a mark for
    // transactions_since() and the visits below.
    std::uint64_t last_transaction_seq() const;

    // Calls visit(const I2cTransactionRecord&) on each kept transaction with a
    // seq above `seq`, oldest first. The recorder is locked meanwhile: visit
    // must not call it.
    template <typename Visit>
    void visit_transactions_since(std::uint64_t seq, Visit&& visit) const;
    // The same for GPIO operations.
    template <typename Visit>
    void visit_gpio_since(std::uint64_t seq, Visit&& visit) const;
    // The same for the transactions to one device (`address` with its read bit
    // ignored) that began at or after `from`.
    template <typename Visit>
    void visit_transactions_to(std::uint8_t address, std::uint64_t seq, hk::VirtualTime from,
                               Visit&& visit) const;

    // Records made since the start or the last clear(), the dropped ones included.
    std::uint64_t access_count() const;
    std::uint64_t transaction_count() const;

    std::size_t limit() const;
    // Drops the oldest records at once when there are more than the new limit.
    void set_limit(std::size_t limit);

    void clear();

  private:
    std::uint64_t next_seq();
    template <typename Record>
    static Record* find(std::deque<Record>& records, std::uint64_t seq);
    template <typename Record>
    void keep(std::deque<Record>& records, Record record);
    template <typename Record>
    static std::vector<Record> since(const std::deque<Record>& records, std::uint64_t seq);
    template <typename Record>
    void trim(std::deque<Record>& records);
    void drop_oldest_transaction();
    void trim_transactions();
    std::size_t first_transaction_after(std::uint64_t seq) const;

    mutable std::mutex mutex_;
    std::uint64_t seq_ = 0;
    std::size_t limit_ = kDefaultLimit;
    std::uint64_t access_count_ = 0;
    std::uint64_t transaction_count_ = 0;
    std::uint64_t last_transaction_seq_ = 0;
    std::deque<ClaimRecord> claims_;
    std::deque<I2cAccessRecord> accesses_;
    std::deque<I2cTransactionRecord> transactions_;
    // Every transaction has an ordinal, counted from the first since the
    // start; transactions_ holds those from first_ordinal_ on, and
    // by_device_[address >> 1] the ordinals of the kept ones to that device.
    std::uint64_t first_ordinal_ = 0;
    std::array<std::deque<std::uint64_t>, 128> by_device_;
    std::deque<GpioRecord> gpio_;
    std::deque<QueryRecord> queries_;
};

template <typename Visit>
void TraceRecorder::visit_transactions_since(std::uint64_t seq, Visit&& visit) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = first_transaction_after(seq); i < transactions_.size(); ++i)
        visit(std::as_const(transactions_[i]));
}

template <typename Visit>
void TraceRecorder::visit_gpio_since(std::uint64_t seq, Visit&& visit) const {
    std::lock_guard lock(mutex_);
    auto at = std::upper_bound(gpio_.begin(), gpio_.end(), seq,
                               [](std::uint64_t s, const GpioRecord& r) { return s < r.seq; });
    for (; at != gpio_.end(); ++at)
        visit(std::as_const(*at));
}

template <typename Visit>
void TraceRecorder::visit_transactions_to(std::uint8_t address, std::uint64_t seq,
                                          hk::VirtualTime from, Visit&& visit) const {
    std::lock_guard lock(mutex_);
    const std::deque<std::uint64_t>& ordinals = by_device_[address >> 1];
    const auto record = [this](std::uint64_t ordinal) -> const I2cTransactionRecord& {
        return transactions_[ordinal - first_ordinal_];
    };
    // Seqs and start times both grow along the list.
    auto at = std::partition_point(ordinals.begin(), ordinals.end(), [&](std::uint64_t ordinal) {
        const I2cTransactionRecord& t = record(ordinal);
        return t.seq <= seq || t.time < from;
    });
    for (; at != ordinals.end(); ++at)
        visit(record(*at));
}

} // namespace card
