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
// 0 keeps none. The counts go on counting what was recorded in all, and
// dropped() counts what the limit let go. Records are plain (names are
// handles, a transaction's bytes and acknowledges are held in place up to 16
// of each) and live in rings whose slots are used again, so memory grows with
// the records kept, never past the limit: at most about
// limit * (kTransactionBytes + kAccessBytes + the other kinds' few bytes),
// 160 MiB at the default limit, and about 160 KiB at the 1,024 records tvcard
// keeps when it writes no trace.
#pragma once

#include "card/short_lock.h"
#include "card/trace/failed_transfer_tally.h"
#include "card/trace/record_ring.h"
#include "card/trace/trace_records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace card {

// What the start of a transaction makes known: begin_transaction() writes it
// straight into the record's slot, bytes and end to follow.
struct TransactionStart {
    hk::VirtualTime time = 0;     // the start condition
    hk::VirtualTime end_time = 0; // the end of the address byte
    TraceName client;
    bool repeated_start = false;
    std::uint8_t address = 0; // as sent
    bool read = false;
    bool address_acked = false;
    TraceName device; // the model that answered, "" when none did
};

class TraceRecorder {
    // A kept transaction, with its place among those to the same device: how
    // many ordinals back the one before it lies and how many on the one after
    // it, 0 for none. The visits by device follow these links, so that a
    // transaction costs the index two links rather than an entry in a list
    // per device. As distances they fit in 32 bits (no ring keeps 4 billion
    // records), the first in the record's own tail padding: a kept
    // transaction takes 8 bytes more than its record, as the list entry did.
    struct KeptTransaction : I2cTransactionRecord {
        std::uint32_t back_to_device = 0;
        std::uint32_t on_to_device = 0;
    };

  public:
    static constexpr std::size_t kDefaultLimit = 1'000'000;
    // What one kept record of the two kinds a bus access makes takes.
    static constexpr std::size_t kTransactionBytes = sizeof(KeptTransaction);
    static constexpr std::size_t kAccessBytes = sizeof(I2cAccessRecord);

    TraceRecorder();

    // Copied once, into the slot: a bus access makes one of each.
    void add_claim(const ClaimRecord& record);
    void add_access(const I2cAccessRecord& record);
    // Records that go on changing (a transaction while its bytes come, a query
    // until it is answered) are named by the seq these return; a record that
    // clear() or the limit dropped is no longer updated.
    // The bus hands its record over; a copy is made only of one kept elsewhere.
    std::uint64_t begin_transaction(I2cTransactionRecord&& record);
    std::uint64_t begin_transaction(const I2cTransactionRecord& record) {
        return begin_transaction(I2cTransactionRecord(record));
    }
    // The bus's way: the record is made in its slot, with no bytes yet.
    std::uint64_t begin_transaction(const TransactionStart& start);
    // A byte of the transaction went on the wire, ending at `end_time`.
    void append_byte(std::uint64_t seq, std::uint8_t byte, bool ack, hk::VirtualTime end_time);
    void end_transaction(std::uint64_t seq, TransactionEnd how, hk::VirtualTime end_time);
    // The last byte and the end together, as a byte that carries the stop
    // makes them: the same record as append_byte() then end_transaction().
    void append_last_byte(std::uint64_t seq, std::uint8_t byte, bool ack, TransactionEnd how,
                          hk::VirtualTime end_time);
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

    // Records the limit dropped since the start or the last clear(), of all kinds.
    std::uint64_t dropped() const;

    std::size_t limit() const;
    // Drops the oldest records at once when there are more than the new limit.
    void set_limit(std::size_t limit);

    // A reader that will come back for the transactions from a time on (the
    // accesses of a channel since it was tuned, of a watch since its last
    // poll) keeps them: the limit drops only older transactions, and the
    // trace grows past it rather than lose one kept. See TraceKeep.
    void keep_from(hk::VirtualTime time) const;
    void stop_keeping(hk::VirtualTime time) const;

    void clear();

    // The transactions a device did not acknowledge, counted as they happen
    // (failed_transfer_tally.h): a count since a mark is exact whatever the
    // limit drops. A mark counts what begins after the last seq recorded.
    std::uint64_t mark_failed_transfers() const;
    FailedTransferTally::Since failed_transfers_since(std::uint64_t mark) const;
    void unmark_failed_transfers(std::uint64_t mark) const;

  private:
    // The private helpers of the per-byte path are in line: a call each
    // would cost about as much as what they do.
    std::uint64_t next_seq() { return ++seq_; }
    template <typename Record>
    static Record* find(RecordRing<Record>& records, std::uint64_t seq);
    // Copies `record` into a new slot of `records` under the next seq.
    template <typename Record>
    inline void keep_copy(RecordRing<Record>& records, const Record& record);
    // A byte of transaction `seq`, on its kept record (returned) if any.
    inline I2cTransactionRecord* add_byte(std::uint64_t seq, std::uint8_t byte, bool ack,
                                          hk::VirtualTime end_time);
    template <typename Record>
    void keep(RecordRing<Record>& records, Record&& record);
    // Seqs grow along each list, so the first one above `seq` is found by halving.
    template <typename Record>
    static std::size_t first_after(const RecordRing<Record>& records, std::uint64_t seq) {
        return records.partition_point([seq](const Record& r) { return r.seq <= seq; });
    }
    // Copies of the records above `seq`, as `Out` (a kept transaction
    // without its links).
    template <typename Record, typename Out = Record>
    static std::vector<Out> since(const RecordRing<Record>& records, std::uint64_t seq);
    template <typename Record, typename Out = Record>
    static std::vector<Out> all(const RecordRing<Record>& records) {
        return since<Record, Out>(records, 0);
    }
    void drop_oldest_transaction();
    // The oldest transaction's record leaves the index and the counts; its
    // slot is the ring's to pop or to write over.
    inline void forget_oldest_transaction();
    // Room for one more transaction: the oldest goes, unless a reader keeps it.
    inline void make_room_for_transaction();
    // The seq of a new transaction, remembered as the one open.
    std::uint64_t open_transaction() {
        const std::uint64_t seq = next_seq();
        ++transaction_count_;
        last_transaction_seq_ = seq;
        open_seq_ = seq;
        open_record_ = nullptr;
        return seq;
    }
    // The slot for a new transaction's record to `address`, linked to the
    // last one kept to that device; null when the limit keeps none. The slot
    // holds what it held before (but its links).
    inline KeptTransaction* transaction_slot(std::uint8_t address);
    static constexpr std::uint64_t kNoOrdinal = std::numeric_limits<std::uint64_t>::max();
    // Whether the transaction with this ordinal is kept.
    bool kept_ordinal(std::uint64_t ordinal) const {
        return ordinal != kNoOrdinal && ordinal >= first_ordinal_ &&
               ordinal - first_ordinal_ < transactions_.size();
    }
    const KeptTransaction& at_ordinal(std::uint64_t ordinal) const {
        return transactions_[ordinal - first_ordinal_];
    }
    std::size_t first_transaction_after(std::uint64_t seq) const;
    // The kept record of the transaction `seq`, null when it is not kept.
    I2cTransactionRecord* transaction(std::uint64_t seq) {
        if (seq == open_seq_ && open_record_ != nullptr)
            return open_record_;
        return find(transactions_, seq);
    }

    mutable ShortLock mutex_;
    std::uint64_t seq_ = 0;
    std::size_t limit_ = kDefaultLimit;
    std::uint64_t access_count_ = 0;
    std::uint64_t transaction_count_ = 0;
    std::uint64_t last_transaction_seq_ = 0;
    std::uint64_t dropped_ = 0;
    RecordRing<ClaimRecord> claims_;
    RecordRing<I2cAccessRecord> accesses_;
    RecordRing<KeptTransaction> transactions_;
    // Every kept transaction has an ordinal, counted from the first since the
    // start; transactions_ holds those from first_ordinal_ on, and
    // last_to_device_[address >> 1] is the ordinal of the last one to that
    // device (kept or not any more).
    std::uint64_t first_ordinal_ = 0;
    std::array<std::uint64_t, 128> last_to_device_;
    mutable std::multiset<hk::VirtualTime> kept_from_; // the readers' times, earliest first
    // The first of them, the latest time there is for none: asked at every
    // transaction once the limit is reached.
    mutable hk::VirtualTime earliest_kept_ = std::numeric_limits<hk::VirtualTime>::max();
    // The transaction begun last, which its bytes and its end come to: its
    // seq and its slot, which stays put until the ring is rebuilt or the
    // record dropped (null then, and the record is looked for).
    std::uint64_t open_seq_ = 0;
    I2cTransactionRecord* open_record_ = nullptr;
    RecordRing<GpioRecord> gpio_;
    RecordRing<QueryRecord> queries_;
    mutable FailedTransferTally failed_;
};

// Keeps the trace's transactions from a time on while it lives.
class TraceKeep {
  public:
    TraceKeep(const TraceRecorder& trace, hk::VirtualTime from) : trace_(trace), from_(from) {
        trace_.keep_from(from_);
    }
    TraceKeep(const TraceKeep&) = delete;
    TraceKeep& operator=(const TraceKeep&) = delete;
    ~TraceKeep() { trace_.stop_keeping(from_); }

    // Keeps from a later time on: what came before may go.
    void move_to(hk::VirtualTime from) {
        trace_.keep_from(from);
        trace_.stop_keeping(from_);
        from_ = from;
    }

  private:
    const TraceRecorder& trace_;
    hk::VirtualTime from_;
};

template <typename Visit>
void TraceRecorder::visit_transactions_since(std::uint64_t seq, Visit&& visit) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = first_transaction_after(seq); i < transactions_.size(); ++i)
        visit(static_cast<const I2cTransactionRecord&>(transactions_[i]));
}

template <typename Visit>
void TraceRecorder::visit_gpio_since(std::uint64_t seq, Visit&& visit) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = first_after(gpio_, seq); i < gpio_.size(); ++i)
        visit(std::as_const(gpio_[i]));
}

template <typename Visit>
void TraceRecorder::visit_transactions_to(std::uint8_t address, std::uint64_t seq,
                                          hk::VirtualTime from, Visit&& visit) const {
    std::lock_guard lock(mutex_);
    // Back from the last one to the device to the first the visit wants (seqs
    // and start times both grow along the links), then forward from there:
    // each wanted record is looked at twice, and no other.
    std::uint64_t first = kNoOrdinal;
    for (std::uint64_t ordinal = last_to_device_[address >> 1]; kept_ordinal(ordinal);) {
        const KeptTransaction& t = at_ordinal(ordinal);
        if (t.seq <= seq || t.time < from)
            break;
        first = ordinal;
        if (t.back_to_device == 0)
            break;
        ordinal -= t.back_to_device;
    }
    for (std::uint64_t ordinal = first; kept_ordinal(ordinal);) {
        const KeptTransaction& t = at_ordinal(ordinal);
        visit(static_cast<const I2cTransactionRecord&>(t));
        ordinal = t.on_to_device == 0 ? kNoOrdinal : ordinal + t.on_to_device;
    }
}

} // namespace card
