// The records of one kind a trace keeps: the newest `capacity` of them, in a
// ring whose slots are made as the records come and then used again, so that
// a long run at its limit neither allocates nor frees per record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace card {

template <typename Record>
class RecordRing {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }

    // Oldest first.
    const Record& operator[](std::size_t i) const { return slots_[slot(i)]; }
    Record& operator[](std::size_t i) { return slots_[slot(i)]; }
    const Record& front() const { return (*this)[0]; }
    const Record& back() const { return (*this)[size_ - 1]; }
    Record& back() { return (*this)[size_ - 1]; }

    // Keeps the newest `capacity`; returns how many older ones it dropped.
    std::size_t set_capacity(std::size_t capacity) {
        const std::size_t dropped = size_ > capacity ? size_ - capacity : 0;
        std::vector<Record> kept;
        kept.reserve(size_ - dropped);
        for (std::size_t i = dropped; i < size_; ++i)
            kept.push_back(std::move((*this)[i]));
        slots_ = std::move(kept);
        head_ = 0;
        size_ = slots_.size();
        capacity_ = capacity;
        return dropped;
    }

    // Adds the newest; when full, in place of the oldest. True when a record
    // was dropped for it (or, in a ring of no capacity, it was).
    bool push_back(Record record) {
        if (capacity_ == 0)
            return true;
        if (size_ == capacity_) {
            slots_[head_] = std::move(record);
            head_ = (head_ + 1) % slots_.size();
            return true;
        }
        if (size_ < slots_.size()) {
            slots_[slot(size_)] = std::move(record);
        } else {
            // Slots are made only while the ring is in order from slot 0.
            if (head_ != 0)
                set_capacity(capacity_);
            // Grown by halves of what it holds, never past the capacity.
            if (slots_.size() == slots_.capacity())
                slots_.reserve(std::min(capacity_, std::max<std::size_t>(64, size_ + size_ / 2)));
            slots_.push_back(std::move(record));
        }
        ++size_;
        return false;
    }

    // The oldest record leaves; its slot stays for a newer one.
    void pop_front() {
        head_ = (head_ + 1) % slots_.size();
        --size_;
    }

    void clear() {
        head_ = 0;
        size_ = 0;
    }

    // The index of the first record `before` says is not before: records
    // must be ordered so that `before` holds for a prefix of them.
    template <typename Before>
    std::size_t partition_point(Before&& before) const {
        std::size_t low = 0;
        std::size_t high = size_;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before((*this)[middle]))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

  private:
    std::size_t slot(std::size_t i) const {
        const std::size_t at = head_ + i;
        return at < slots_.size() ? at : at - slots_.size();
    }

    std::vector<Record> slots_;
    std::size_t head_ = 0; // the oldest record's slot
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace card
