// The threads that wait with a deadline, earliest first, ties by the order
// they blocked: a binary heap of the thread records themselves. Each thread
// keeps its place in the heap, so a waiter woken before its deadline leaves
// it in logarithmic time, and a timed wait allocates nothing once the heap
// has grown to the number of threads that wait at once. Guarded by the
// scheduler's lock.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

#include <cstddef>
#include <vector>

namespace hk::detail {

class TimerHeap {
  public:
    bool empty() const { return heap_.empty(); }
    std::size_t size() const { return heap_.size(); }
    // The thread whose deadline comes first; the heap must not be empty.
    Thread* first() const { return heap_.front(); }

    // Adds `thread` by its deadline and block_seq, which must not change
    // while it is in the heap.
    void insert(Thread* thread) {
        heap_.push_back(thread);
        sift_up(heap_.size() - 1, thread);
    }

    // Takes `thread`, which is in the heap, out of it.
    void erase(Thread* thread) {
        const std::size_t slot = thread->timer_slot;
        Thread* last = heap_.back();
        heap_.pop_back();
        if (last == thread)
            return;
        // The last thread fills the hole, then moves to where its deadline
        // belongs: up when it is earlier than the hole's parent, else down.
        if (slot > 0 && earlier(last, heap_[parent(slot)]))
            sift_up(slot, last);
        else
            sift_down(slot, last);
    }

    void clear() { heap_.clear(); }

  private:
    // Deadlines first, then the order of blocking: no two threads compare equal.
    static bool earlier(const Thread* a, const Thread* b) {
        return a->deadline != b->deadline ? a->deadline < b->deadline : a->block_seq < b->block_seq;
    }
    static std::size_t parent(std::size_t slot) { return (slot - 1) / 2; }

    void place(std::size_t slot, Thread* thread) {
        heap_[slot] = thread;
        thread->timer_slot = slot;
    }

    void sift_up(std::size_t slot, Thread* thread) {
        while (slot > 0 && earlier(thread, heap_[parent(slot)])) {
            place(slot, heap_[parent(slot)]);
            slot = parent(slot);
        }
        place(slot, thread);
    }

    void sift_down(std::size_t slot, Thread* thread) {
        const std::size_t count = heap_.size();
        for (;;) {
            std::size_t child = 2 * slot + 1;
            if (child >= count)
                break;
            if (child + 1 < count && earlier(heap_[child + 1], heap_[child]))
                ++child;
            if (!earlier(heap_[child], thread))
                break;
            place(slot, heap_[child]);
            slot = child;
        }
        place(slot, thread);
    }

    std::vector<Thread*> heap_;
};

} // namespace hk::detail
