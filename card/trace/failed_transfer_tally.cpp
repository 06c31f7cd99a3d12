#include "card/trace/failed_transfer_tally.h"

#include <algorithm>

namespace card {

namespace {

bool has_failed(const I2cTransactionRecord& t) {
    if (!t.address_acked)
        return true;
    return !t.read && std::find(t.acks.begin(), t.acks.end(), 0) != t.acks.end();
}

} // namespace

void FailedTransferTally::failed(std::uint64_t seq, std::uint8_t address) {
    const std::size_t device = address >> 1;
    ++counts_[device];
    for (Mark& m : marks_)
        if (seq <= m.seq)
            ++m.begun_before[device];
}

void FailedTransferTally::not_acknowledged(std::uint64_t seq, const I2cTransactionRecord* kept) {
    if (seq == open_seq_) {
        if (open_can_fail_) {
            open_can_fail_ = false;
            failed(seq, open_address_);
        }
        return;
    }
    if (kept == nullptr) {
        ++lost_;
        return;
    }
    if (!kept->read && !has_failed(*kept))
        failed(seq, kept->address);
}

std::uint64_t FailedTransferTally::mark(std::uint64_t seq) {
    Mark m;
    m.name = ++next_mark_;
    m.seq = seq;
    m.at_mark = counts_;
    m.lost_at_mark = lost_;
    marks_.push_back(m);
    return m.name;
}

FailedTransferTally::Since FailedTransferTally::since(std::uint64_t mark) const {
    Since out;
    const auto m = std::find_if(marks_.begin(), marks_.end(),
                                [mark](const Mark& x) { return x.name == mark; });
    if (m == marks_.end())
        return out;
    for (std::size_t d = 0; d < counts_.size(); ++d)
        out.by_device[d] = counts_[d] - m->at_mark[d] - m->begun_before[d];
    out.uncertain = lost_ != m->lost_at_mark;
    return out;
}

void FailedTransferTally::unmark(std::uint64_t mark) {
    std::erase_if(marks_, [mark](const Mark& x) { return x.name == mark; });
}

} // namespace card
