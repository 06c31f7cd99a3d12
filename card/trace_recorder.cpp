#include "card/trace_recorder.h"

namespace card {

std::uint64_t TraceRecorder::next_seq() {
    return ++seq_;
}

void TraceRecorder::add_claim(ClaimRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    claims_.push_back(std::move(record));
}

void TraceRecorder::add_access(I2cAccessRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    accesses_.push_back(std::move(record));
}

// The record sought is nearly always the last one or close to it.
template <typename Record>
Record* TraceRecorder::find(std::vector<Record>& records, std::uint64_t seq) {
    for (auto at = records.rbegin(); at != records.rend(); ++at) {
        if (at->seq == seq)
            return &*at;
        if (at->seq < seq)
            break;
    }
    return nullptr;
}

std::uint64_t TraceRecorder::begin_transaction(I2cTransactionRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    transactions_.push_back(std::move(record));
    return transactions_.back().seq;
}

void TraceRecorder::update_transaction(std::uint64_t seq,
                                       const std::function<void(I2cTransactionRecord&)>& change) {
    std::lock_guard lock(mutex_);
    if (I2cTransactionRecord* record = find(transactions_, seq))
        change(*record);
}

void TraceRecorder::add_gpio(GpioRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    gpio_.push_back(std::move(record));
}

std::uint64_t TraceRecorder::add_query(QueryRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    queries_.push_back(std::move(record));
    return queries_.back().seq;
}

void TraceRecorder::update_query(std::uint64_t seq,
                                 const std::function<void(QueryRecord&)>& change) {
    std::lock_guard lock(mutex_);
    if (QueryRecord* record = find(queries_, seq))
        change(*record);
}

std::vector<ClaimRecord> TraceRecorder::claims() const {
    std::lock_guard lock(mutex_);
    return claims_;
}

std::vector<I2cAccessRecord> TraceRecorder::accesses() const {
    std::lock_guard lock(mutex_);
    return accesses_;
}

std::vector<I2cTransactionRecord> TraceRecorder::transactions() const {
    std::lock_guard lock(mutex_);
    return transactions_;
}

std::vector<GpioRecord> TraceRecorder::gpio() const {
    std::lock_guard lock(mutex_);
    return gpio_;
}

std::vector<QueryRecord> TraceRecorder::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

void TraceRecorder::clear() {
    std::lock_guard lock(mutex_);
    claims_.clear();
    accesses_.clear();
    transactions_.clear();
    gpio_.clear();
    queries_.clear();
}

} // namespace card
