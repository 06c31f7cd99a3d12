// How a host's OS thread sleeps until it is given the run, and is woken for
// it: a count of wake-ups released and not yet taken. The OS puts a thread
// that sleeps back on a processor only after tens of microseconds on a busy
// machine, while in the parallel mode the run mostly comes back within a few.
// So a host that may (one not pinned to the processor it shares with the
// other hosts, where watching would only keep the waker from running) first
// watches the count for a while, and sleeps only after that. A release makes
// a system call only when the host really sleeps.
#pragma once

#include <atomic>
#include <cstdint>

namespace hk::detail {

class HostWakeup {
  public:
    void release() {
        count_.fetch_add(1, std::memory_order_release);
        count_.notify_one();
    }

    void acquire(bool may_watch) {
        if (may_watch)
            for (unsigned i = 0; i < kWatches; ++i) {
                if (try_take())
                    return;
                __builtin_ia32_pause();
            }
        while (!try_take())
            count_.wait(0, std::memory_order_relaxed);
    }

  private:
    // About ten microseconds on a current processor: longer pays off for two
    // or four threads, but a dozen threads watching that long take the
    // processors from the ones that run.
    static constexpr unsigned kWatches = 2000;

    bool try_take() {
        std::uint32_t seen = count_.load(std::memory_order_relaxed);
        while (seen != 0)
            if (count_.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return true;
        return false;
    }

    std::atomic<std::uint32_t> count_{0};
};

} // namespace hk::detail
