#include "card/trace/trace_recorder.h"

#include <algorithm>

namespace card {

namespace {

constexpr std::size_t kBytesAtFirst = 16;

} // namespace

std::uint64_t TraceRecorder::next_seq() {
    return ++seq_;
}

template <typename Record>
void TraceRecorder::trim(std::deque<Record>& records) {
    while (records.size() > limit_)
        records.pop_front();
}

template <typename Record>
void TraceRecorder::keep(std::deque<Record>& records, Record record) {
    if (limit_ == 0)
        return;
    if (records.size() >= limit_)
        records.pop_front();
    records.push_back(std::move(record));
}

// The record sought is nearly always the last one or close to it.
template <typename Record>
Record* TraceRecorder::find(std::deque<Record>& records, std::uint64_t seq) {
    for (auto at = records.rbegin(); at != records.rend(); ++at) {
        if (at->seq == seq)
            return &*at;
        if (at->seq < seq)
            break;
    }
    return nullptr;
}

// Seqs grow along each list, so the first one above `seq` is found by halving.
template <typename Record>
std::vector<Record> TraceRecorder::since(const std::deque<Record>& records, std::uint64_t seq) {
    auto first = std::upper_bound(records.begin(), records.end(), seq,
                                  [](std::uint64_t s, const Record& r) { return s < r.seq; });
    return std::vector<Record>(first, records.end());
}

void TraceRecorder::add_claim(ClaimRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    keep(claims_, std::move(record));
}

void TraceRecorder::add_access(I2cAccessRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = next_seq();
    ++access_count_;
    keep(accesses_, std::move(record));
}

void TraceRecorder::drop_oldest_transaction() {
    std::deque<std::uint64_t>& ordinals = by_device_[transactions_.front().address >> 1];
    if (!ordinals.empty() && ordinals.front() == first_ordinal_)
        ordinals.pop_front();
    transactions_.pop_front();
    ++first_ordinal_;
}

void TraceRecorder::trim_transactions() {
    while (transactions_.size() > limit_)
        drop_oldest_transaction();
}

std::size_t TraceRecorder::first_transaction_after(std::uint64_t seq) const {
    auto first =
        std::upper_bound(transactions_.begin(), transactions_.end(), seq,
                         [](std::uint64_t s, const I2cTransactionRecord& r) { return s < r.seq; });
    return static_cast<std::size_t>(first - transactions_.begin());
}

std::uint64_t TraceRecorder::begin_transaction(I2cTransactionRecord record) {
    std::lock_guard lock(mutex_);
    const std::uint64_t seq = next_seq();
    record.seq = seq;
    ++transaction_count_;
    last_transaction_seq_ = seq;
    if (limit_ == 0)
        return seq;
    if (transactions_.size() >= limit_)
        drop_oldest_transaction();
    by_device_[record.address >> 1].push_back(first_ordinal_ + transactions_.size());
    transactions_.push_back(std::move(record));
    return seq;
}

void TraceRecorder::append_byte(std::uint64_t seq, std::uint8_t byte, bool ack,
                                hk::VirtualTime end_time) {
    std::lock_guard lock(mutex_);
    if (I2cTransactionRecord* record = find(transactions_, seq)) {
        // Room for a whole register block at the first byte, rather than
        // growing one byte at a time: the allocator hands out no smaller block.
        if (record->bytes.empty())
            record->bytes.reserve(kBytesAtFirst);
        record->bytes.push_back(byte);
        record->acks.push_back(ack);
        record->end_time = end_time;
    }
}

void TraceRecorder::end_transaction(std::uint64_t seq, TransactionEnd how,
                                    hk::VirtualTime end_time) {
    std::lock_guard lock(mutex_);
    if (I2cTransactionRecord* record = find(transactions_, seq)) {
        record->end = how;
        record->end_time = end_time;
    }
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
    return {claims_.begin(), claims_.end()};
}

std::vector<I2cAccessRecord> TraceRecorder::accesses() const {
    std::lock_guard lock(mutex_);
    return {accesses_.begin(), accesses_.end()};
}

std::vector<I2cTransactionRecord> TraceRecorder::transactions() const {
    std::lock_guard lock(mutex_);
    return {transactions_.begin(), transactions_.end()};
}

std::vector<GpioRecord> TraceRecorder::gpio() const {
    std::lock_guard lock(mutex_);
    return {gpio_.begin(), gpio_.end()};
}

std::vector<QueryRecord> TraceRecorder::queries() const {
    std::lock_guard lock(mutex_);
    return {queries_.begin(), queries_.end()};
}

std::vector<I2cAccessRecord> TraceRecorder::accesses_since(std::uint64_t seq) const {
    std::lock_guard lock(mutex_);
    return since(accesses_, seq);
}

std::vector<I2cTransactionRecord> TraceRecorder::transactions_since(std::uint64_t seq) const {
    std::lock_guard lock(mutex_);
    return since(transactions_, seq);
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
    limit_ = limit;
    trim(claims_);
    trim(accesses_);
    trim_transactions();
    trim(gpio_);
    trim(queries_);
}

void TraceRecorder::clear() {
    std::lock_guard lock(mutex_);
    claims_.clear();
    accesses_.clear();
    first_ordinal_ += transactions_.size();
    transactions_.clear();
    for (std::deque<std::uint64_t>& ordinals : by_device_)
        ordinals.clear();
    gpio_.clear();
    queries_.clear();
    access_count_ = 0;
    transaction_count_ = 0;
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
