#include "card/trace/trace_recorder.h"

#include <algorithm>

namespace card {

TraceRecorder::TraceRecorder() {
    last_to_device_.fill(kNoOrdinal);
    set_limit(kDefaultLimit);
}

template <typename Record>
void TraceRecorder::keep(RecordRing<Record>& records, Record&& record) {
    if (records.push_back(std::move(record)))
        ++dropped_;
}

// The record sought is nearly always the last one or close to it.
template <typename Record>
Record* TraceRecorder::find(RecordRing<Record>& records, std::uint64_t seq) {
    for (std::size_t i = records.size(); i-- > 0;) {
        Record& record = records[i];
        if (record.seq == seq)
            return &record;
        if (record.seq < seq)
            break;
    }
    return nullptr;
}

template <typename Record, typename Out>
std::vector<Out> TraceRecorder::since(const RecordRing<Record>& records, std::uint64_t seq) {
    std::vector<Out> out;
    const std::size_t first = first_after(records, seq);
    out.reserve(records.size() - first);
    for (std::size_t i = first; i < records.size(); ++i)
        out.push_back(records[i]);
    return out;
}

template <typename Record>
inline void TraceRecorder::keep_copy(RecordRing<Record>& records, const Record& record) {
    const std::uint64_t seq = next_seq();
    bool dropped = false;
    if (Record* slot = records.add_back(&dropped)) {
        *slot = record;
        slot->seq = seq;
    }
    dropped_ += dropped ? 1 : 0;
}

void TraceRecorder::add_claim(const ClaimRecord& record) {
    std::lock_guard lock(mutex_);
    keep_copy(claims_, record);
}

void TraceRecorder::add_access(const I2cAccessRecord& record) {
    std::lock_guard lock(mutex_);
    ++access_count_;
    keep_copy(accesses_, record);
}

inline void TraceRecorder::forget_oldest_transaction() {
    const I2cTransactionRecord& oldest = transactions_.front();
    if (oldest.seq == open_seq_)
        open_record_ = nullptr;
    // Links to it from a newer record lead nowhere from now on.
    ++first_ordinal_;
    ++dropped_;
}

void TraceRecorder::drop_oldest_transaction() {
    forget_oldest_transaction();
    transactions_.pop_front();
}

inline void TraceRecorder::make_room_for_transaction() {
    const hk::VirtualTime kept_from = earliest_kept_;
    if (transactions_.front().time < kept_from) {
        // The usual case of a long run: the ring is full at the limit, and the
        // new record is written over the oldest, which the ring lets go itself.
        if (transactions_.size() == limit_ && limit_ == transactions_.capacity()) {
            forget_oldest_transaction();
            return;
        }
        drop_oldest_transaction();
        // Back down to the limit once the readers have let go.
        while (transactions_.size() >= limit_ && !transactions_.empty() &&
               transactions_.front().time < kept_from)
            drop_oldest_transaction();
        return;
    }
    if (transactions_.size() < transactions_.capacity())
        return;
    // Grown by half at a time, the index by device with it. The ring is
    // rebuilt, so the open record moves.
    open_record_ = nullptr;
    const std::size_t capacity = transactions_.capacity() + transactions_.capacity() / 2 + 1;
    transactions_.set_capacity(capacity);
}

void TraceRecorder::keep_from(hk::VirtualTime time) const {
    std::lock_guard lock(mutex_);
    kept_from_.insert(time);
    earliest_kept_ = *kept_from_.begin();
}

void TraceRecorder::stop_keeping(hk::VirtualTime time) const {
    std::lock_guard lock(mutex_);
    auto at = kept_from_.find(time);
    if (at != kept_from_.end())
        kept_from_.erase(at);
    earliest_kept_ =
        kept_from_.empty() ? std::numeric_limits<hk::VirtualTime>::max() : *kept_from_.begin();
}

std::size_t TraceRecorder::first_transaction_after(std::uint64_t seq) const {
    return first_after(transactions_, seq);
}

inline TraceRecorder::KeptTransaction* TraceRecorder::transaction_slot(std::uint8_t address) {
    if (limit_ == 0) {
        ++dropped_;
        return nullptr;
    }
    if (transactions_.size() >= limit_)
        make_room_for_transaction();
    // A ring that grows may rebuild itself here; its slots stay put after.
    // At the limit the oldest's slot is written over (already counted).
    bool written_over = false;
    KeptTransaction* slot = transactions_.add_back(&written_over);
    const std::uint64_t ordinal = first_ordinal_ + transactions_.size() - 1;
    std::uint64_t& last = last_to_device_[address >> 1];
    // Only a kept one is linked, fewer than the ring's size back (32 bits);
    // the slot written over was the oldest's, whose ordinal is no longer kept.
    if (kept_ordinal(last)) {
        const auto distance = static_cast<std::uint32_t>(ordinal - last);
        transactions_[last - first_ordinal_].on_to_device = distance;
        slot->back_to_device = distance;
    } else {
        slot->back_to_device = 0;
    }
    slot->on_to_device = 0;
    last = ordinal;
    open_record_ = slot;
    return slot;
}

std::uint64_t TraceRecorder::begin_transaction(I2cTransactionRecord&& record) {
    std::lock_guard lock(mutex_);
    const std::uint64_t seq = open_transaction();
    failed_.begin(seq, record.address, record.read, record.address_acked);
    record.seq = seq;
    if (KeptTransaction* slot = transaction_slot(record.address))
        static_cast<I2cTransactionRecord&>(*slot) = std::move(record);
    return seq;
}

std::uint64_t TraceRecorder::begin_transaction(const TransactionStart& start) {
    std::lock_guard lock(mutex_);
    const std::uint64_t seq = open_transaction();
    failed_.begin(seq, start.address, start.read, start.address_acked);
    I2cTransactionRecord* r = transaction_slot(start.address);
    if (r == nullptr)
        return seq;
    r->seq = seq;
    r->time = start.time;
    r->end_time = start.end_time;
    r->client = start.client;
    r->repeated_start = start.repeated_start;
    r->address = start.address;
    r->read = start.read;
    r->address_acked = start.address_acked;
    r->device = start.device;
    r->bytes.clear();
    r->acks.clear();
    r->end = TransactionEnd::Open;
    return seq;
}

inline I2cTransactionRecord* TraceRecorder::add_byte(std::uint64_t seq, std::uint8_t byte, bool ack,
                                                     hk::VirtualTime end_time) {
    I2cTransactionRecord* record = transaction(seq);
    failed_.byte(seq, ack, record);
    if (record != nullptr) {
        record->bytes.push_back(byte);
        record->acks.push_back(ack);
        record->end_time = end_time;
    }
    return record;
}

void TraceRecorder::append_byte(std::uint64_t seq, std::uint8_t byte, bool ack,
                                hk::VirtualTime end_time) {
    std::lock_guard lock(mutex_);
    add_byte(seq, byte, ack, end_time);
}

void TraceRecorder::end_transaction(std::uint64_t seq, TransactionEnd how,
                                    hk::VirtualTime end_time) {
    std::lock_guard lock(mutex_);
    if (I2cTransactionRecord* record = transaction(seq)) {
        record->end = how;
        record->end_time = end_time;
    }
}

void TraceRecorder::append_last_byte(std::uint64_t seq, std::uint8_t byte, bool ack,
                                     TransactionEnd how, hk::VirtualTime end_time) {
    std::lock_guard lock(mutex_);
    if (I2cTransactionRecord* record = add_byte(seq, byte, ack, end_time))
        record->end = how;
}

void TraceRecorder::add_gpio(GpioRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    keep(gpio_, std::move(record));
}

std::uint64_t TraceRecorder::add_query(QueryRecord record) {
    std::lock_guard lock(mutex_);
    const std::uint64_t seq = next_seq();
    record.seq = seq;
    keep(queries_, std::move(record));
    return seq;
}

void TraceRecorder::update_query(std::uint64_t seq,
                                 const std::function<void(QueryRecord&)>& change) {
    std::lock_guard lock(mutex_);
    if (QueryRecord* record = find(queries_, seq))
        change(*record);
}

std::vector<ClaimRecord> TraceRecorder::claims() const {
    std::lock_guard lock(mutex_);
    return all(claims_);
}

std::vector<I2cAccessRecord> TraceRecorder::accesses() const {
    std::lock_guard lock(mutex_);
    return all(accesses_);
}

std::vector<I2cTransactionRecord> TraceRecorder::transactions() const {
    std::lock_guard lock(mutex_);
    return all<KeptTransaction, I2cTransactionRecord>(transactions_);
}

std::vector<GpioRecord> TraceRecorder::gpio() const {
    std::lock_guard lock(mutex_);
    return all(gpio_);
}

std::vector<QueryRecord> TraceRecorder::queries() const {
    std::lock_guard lock(mutex_);
    return all(queries_);
}

std::vector<I2cAccessRecord> TraceRecorder::accesses_since(std::uint64_t seq) const {
    std::lock_guard lock(mutex_);
    return since(accesses_, seq);
}

std::vector<I2cTransactionRecord> TraceRecorder::transactions_since(std::uint64_t seq) const {
    std::lock_guard lock(mutex_);
    return since<KeptTransaction, I2cTransactionRecord>(transactions_, seq);
}

std::uint64_t TraceRecorder::last_seq() const {
    std::lock_guard lock(mutex_);
    return seq_;
}

std::uint64_t TraceRecorder::last_transaction_seq() const {
    std::lock_guard lock(mutex_);
    return last_transaction_seq_;
}

std::uint64_t TraceRecorder::access_count() const {
    std::lock_guard lock(mutex_);
    return access_count_;
}

std::uint64_t TraceRecorder::transaction_count() const {
    std::lock_guard lock(mutex_);
    return transaction_count_;
}

std::size_t TraceRecorder::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

void TraceRecorder::set_limit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    open_record_ = nullptr; // the rings are rebuilt
    limit_ = limit;
    while (transactions_.size() > limit_)
        drop_oldest_transaction();
    transactions_.set_capacity(limit_);
    dropped_ += claims_.set_capacity(limit_);
    dropped_ += accesses_.set_capacity(limit_);
    dropped_ += gpio_.set_capacity(limit_);
    dropped_ += queries_.set_capacity(limit_);
}

std::uint64_t TraceRecorder::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void TraceRecorder::clear() {
    std::lock_guard lock(mutex_);
    open_record_ = nullptr;
    claims_.clear();
    accesses_.clear();
    first_ordinal_ += transactions_.size();
    transactions_.clear();
    gpio_.clear();
    queries_.clear();
    access_count_ = 0;
    transaction_count_ = 0;
    dropped_ = 0;
}

std::uint64_t TraceRecorder::mark_failed_transfers() const {
    std::lock_guard lock(mutex_);
    return failed_.mark(seq_);
}

FailedTransferTally::Since TraceRecorder::failed_transfers_since(std::uint64_t mark) const {
    std::lock_guard lock(mutex_);
    return failed_.since(mark);
}

void TraceRecorder::unmark_failed_transfers(std::uint64_t mark) const {
    std::lock_guard lock(mutex_);
    failed_.unmark(mark);
}

const char* gpio_operation_name(GpioOperation operation) {
    switch (operation) {
    case GpioOperation::OpenPins:
        return "open pins";
    case GpioOperation::Write:
        return "write";
    case GpioOperation::Read:
        return "read";
    case GpioOperation::Unknown:
        return "unknown";
    }
    return "unknown";
}

} // namespace card
