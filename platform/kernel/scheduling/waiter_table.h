// The waiter queues of the dispatcher objects, found by the object's address.
// The queues are linked through the thread records themselves; the table only
// maps an object to the first and the last of its waiters. It is one array,
// open-addressed with linear probing from a multiplicative hash of the
// address, so that a look-up at a hand-over is a multiply, a shift and a
// compare or two in one cache line, with no division, no node to follow and
// no allocation once the array has grown to the number of objects waited on
// at once. A queue that falls empty leaves the table at once (the entries
// behind it in its run move up), so the table holds only objects that have
// waiters. Nothing is ever read from or written to the objects themselves, so
// an object that went out of scope, or a reset, leaves nothing dangling here.
// Guarded by the scheduler's lock.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hk::detail {

struct WaiterQueue {
    const void* object = nullptr; // null: a free slot
    Thread* first = nullptr;
    Thread* last = nullptr;
};

class WaiterTable {
  public:
    // The queue of `object`, or null when nobody waits on it. Valid until the
    // next find_or_add, erase or clear.
    WaiterQueue* find(const void* object) {
        if (slots_.empty())
            return nullptr;
        for (std::size_t at = home(object);; at = (at + 1) & mask_) {
            WaiterQueue& slot = slots_[at];
            if (slot.object == object)
                return &slot;
            if (slot.object == nullptr)
                return nullptr;
        }
    }
    const WaiterQueue* find(const void* object) const {
        return const_cast<WaiterTable*>(this)->find(object);
    }

    // The queue of `object`, added empty when nobody waited on it.
    WaiterQueue& find_or_add(const void* object) {
        if ((used_ + 1) * 4 > slots_.size() * 3)
            grow();
        for (std::size_t at = home(object);; at = (at + 1) & mask_) {
            WaiterQueue& slot = slots_[at];
            if (slot.object == object)
                return slot;
            if (slot.object == nullptr) {
                slot.object = object;
                ++used_;
                return slot;
            }
        }
    }

    // Takes `queue`, which fell empty, out of the table. Each entry after it
    // in its run of slots moves into the hole when its home slot lies at or
    // before the hole, so that every look-up still meets its entry before a
    // free slot.
    void erase(WaiterQueue& queue) {
        std::size_t hole = static_cast<std::size_t>(&queue - slots_.data());
        for (std::size_t at = (hole + 1) & mask_; slots_[at].object != nullptr;
             at = (at + 1) & mask_) {
            const std::size_t from_home = (at - home(slots_[at].object)) & mask_;
            const std::size_t from_hole = (at - hole) & mask_;
            if (from_home >= from_hole) {
                slots_[hole] = slots_[at];
                hole = at;
            }
        }
        slots_[hole] = WaiterQueue{};
        --used_;
    }

    std::size_t size() const { return used_; }

    void clear() {
        for (WaiterQueue& slot : slots_)
            slot = WaiterQueue{};
        used_ = 0;
    }

  private:
    static constexpr std::size_t kFirstSize = 64;

    std::size_t home(const void* object) const {
        const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    // Twice the slots, every queue placed again.
    void grow() {
        std::vector<WaiterQueue> old(slots_.empty() ? kFirstSize : 2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (std::size_t size = slots_.size(); size > 1; size /= 2)
            --shift_;
        for (const WaiterQueue& queue : old) {
            if (queue.object == nullptr)
                continue;
            std::size_t at = home(queue.object);
            while (slots_[at].object != nullptr)
                at = (at + 1) & mask_;
            slots_[at] = queue;
        }
    }

    std::vector<WaiterQueue> slots_; // a power of two of them, or none yet
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t used_ = 0; // slots that hold a queue
};

} // namespace hk::detail
