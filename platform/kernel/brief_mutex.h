// A mutex for state that threads touch for a few hundred instructions at a
// time. Taking it free is one compare-and-swap and giving it back one
// exchange, with no call into the C library. In the parallel scheduling mode
// many OS threads take it at once; a thread that finds it taken first tries
// again for a few microseconds, since a sleep in the OS would end only tens
// of microseconds later, long after the holder has let go, and only then
// sleeps until a release wakes it.
#pragma once

#include <atomic>

namespace hk {

class BriefMutex {
  public:
    void lock() {
        if (!try_lock())
            lock_contended();
    }
    bool try_lock() {
        int expected = kFree;
        return state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kTakenAndWaitedFor)
            state_.notify_one();
    }

  private:
    static constexpr int kFree = 0;
    static constexpr int kTaken = 1;
    // Taken, and someone may sleep on it: the release wakes one sleeper.
    static constexpr int kTakenAndWaitedFor = 2;
    static constexpr unsigned kTries = 1000;

    void lock_contended() {
        for (unsigned i = 0; i < kTries; ++i) {
            __builtin_ia32_pause();
            if (state_.load(std::memory_order_relaxed) == kFree && try_lock())
                return;
        }
        // Whoever takes it from here on takes it as waited for, so that the
        // release wakes the next sleeper, if any.
        while (state_.exchange(kTakenAndWaitedFor, std::memory_order_acquire) != kFree)
            state_.wait(kTakenAndWaitedFor, std::memory_order_relaxed);
    }

    std::atomic<int> state_{kFree};
};

} // namespace hk
