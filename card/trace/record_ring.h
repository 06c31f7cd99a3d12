// The records of one kind a trace keeps: the newest `capacity` of them, in a
// ring whose slots are made a block at a time as the records come and then
// used again, so that a long run at its limit neither allocates nor frees per
// record, and a growing one moves none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace card {

template <typename Record>
class RecordRing {
  public:
    // Slots come in blocks that never move: a growing ring copies no record.
    static constexpr std::size_t kBlock = 256;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }

    // Oldest first.
    const Record& operator[](std::size_t i) const { return at_slot(slot(i)); }
    Record& operator[](std::size_t i) { return at_slot(slot(i)); }
    const Record& front() const { return (*this)[0]; }
    const Record& back() const { return (*this)[size_ - 1]; }
    Record& back() { return (*this)[size_ - 1]; }

    // Keeps the newest `capacity`; returns how many older ones it dropped.
    std::size_t set_capacity(std::size_t capacity) {
        const std::size_t dropped = size_ > capacity ? size_ - capacity : 0;
        RecordRing kept;
        kept.capacity_ = capacity;
        for (std::size_t i = dropped; i < size_; ++i)
            kept.push_back(std::move((*this)[i]));
        *this = std::move(kept);
        return dropped;
    }

    // Adds the newest; when full, in place of the oldest. True when a record
    // was dropped for it (or, in a ring of no capacity, it was).
    // The record is moved (or copied) once, into its slot.
    template <typename R>
    bool push_back(R&& record) {
        bool dropped = false;
        if (Record* slot = add_back(&dropped))
            *slot = std::forward<R>(record);
        return dropped;
    }

    // The slot of a new newest record, for a caller that writes the record
    // straight into it: the slot still holds what it held before (an older
    // record's fields, its spilled bytes), so every field must be set. When
    // full, the oldest's slot. `*dropped` as push_back() returns; null in a
    // ring of no capacity.
    Record* add_back(bool* dropped) {
        *dropped = true;
        if (capacity_ == 0)
            return nullptr;
        if (size_ == capacity_) {
            Record& oldest = at_slot(head_);
            head_ = head_ + 1 == slots_ ? 0 : head_ + 1;
            return &oldest;
        }
        *dropped = false;
        if (size_ == slots_)
            add_slots();
        return &at_slot(slot(size_++));
    }

    // The oldest record leaves; its slot stays for a newer one.
    void pop_front() {
        head_ = head_ + 1 == slots_ ? 0 : head_ + 1;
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
    // The ring is full to its slots but not to its capacity: a block more.
    void add_slots() {
        // New slots join only while the ring is in order from slot 0.
        if (head_ != 0)
            set_capacity(capacity_);
        if (slots_ == blocks_.size() * kBlock)
            blocks_.push_back(std::make_unique<Record[]>(kBlock));
        slots_ = std::min(capacity_, blocks_.size() * kBlock);
    }
    std::size_t slot(std::size_t i) const {
        const std::size_t at = head_ + i;
        return at < slots_ ? at : at - slots_;
    }
    Record& at_slot(std::size_t s) { return blocks_[s / kBlock][s % kBlock]; }
    const Record& at_slot(std::size_t s) const { return blocks_[s / kBlock][s % kBlock]; }

    std::vector<std::unique_ptr<Record[]>> blocks_;
    std::size_t slots_ = 0; // slots in the ring: those of the blocks, up to the capacity
    std::size_t head_ = 0;  // the oldest record's slot
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace card
