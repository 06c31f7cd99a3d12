// The deterministic mode's ready line: the threads that may run, in the order
// they became ready. A ring of thread records in one growing array, so that
// the usual hand-over (take the first, later put one at the back) touches a
// slot or two of one array and allocates nothing once the ring has grown to
// the number of threads ready at once. The schedule seeds that explore pick
// any position, which is read in place and taken out by closing the gap, so
// the line keeps its order. Guarded by the scheduler's lock.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

#include <cstddef>
#include <vector>

namespace hk::detail {

class ReadyLine {
  public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    Thread* operator[](std::size_t at) const { return slots_[(head_ + at) & mask_]; }

    void push_back(Thread* thread) {
        if (size_ == slots_.size())
            grow();
        slots_[(head_ + size_) & mask_] = thread;
        ++size_;
    }

    // Takes the thread at `at` out of the line; the ones behind it move up.
    Thread* take(std::size_t at) {
        Thread* thread = (*this)[at];
        if (at == 0) {
            head_ = (head_ + 1) & mask_;
        } else {
            for (std::size_t i = at; i + 1 < size_; ++i)
                slots_[(head_ + i) & mask_] = slots_[(head_ + i + 1) & mask_];
        }
        --size_;
        return thread;
    }

    void clear() {
        head_ = 0;
        size_ = 0;
    }

  private:
    // Doubles the ring, keeping the line's order from the first slot on.
    // Apart, so that the push it seldom serves stays small enough to inline.
    [[gnu::noinline]] void grow() {
        std::vector<Thread*> bigger(slots_.empty() ? kFirstSize : 2 * slots_.size());
        for (std::size_t i = 0; i < size_; ++i)
            bigger[i] = (*this)[i];
        slots_.swap(bigger);
        head_ = 0;
        mask_ = slots_.size() - 1;
    }

    static constexpr std::size_t kFirstSize = 16;

    std::vector<Thread*> slots_; // a power of two of them, or none yet
    std::size_t mask_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace hk::detail
