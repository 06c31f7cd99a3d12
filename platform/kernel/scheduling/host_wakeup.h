// How a host's OS thread sleeps until it is given the run, and is woken for
// it: a count of wake-ups released and not yet taken. The OS puts a thread
// that sleeps back on a processor only after tens of microseconds on a busy
// machine, while in the parallel mode the run mostly comes back within a few.
// So a host that may (one not pinned to the processor it shares with the
// other hosts, where watching would only keep the waker from running) first
// watches the count for a while, and sleeps only after that. A release makes
// a system call only when the host really sleeps.
//
// A host may also be told that its turn is near (warm): one that sleeps then
// wakes, and one that watches goes on watching for much longer, so that the
// OS has put it back on a processor by the time the run comes. The scheduler
// warms only the few hosts whose threads it expects to run next, so that the
// watchers never take the processors from the threads that run.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

namespace hk::detail {

class HostWakeup {
  public:
    void release() {
        count_.fetch_add(1, std::memory_order_release);
        count_.notify_one();
    }

    // Tells the host that its turn is near; false when it was told already
    // and has not taken a wake-up since, nor given up watching.
    bool warm() {
        if (count_.fetch_or(kWarm, std::memory_order_relaxed) & kWarm)
            return false;
        count_.notify_one();
        return true;
    }

    void acquire(bool may_watch) {
        for (;;) {
            const unsigned watches = (count_.load(std::memory_order_relaxed) & kWarm) ? kWarmWatches
                                     : may_watch                                      ? kWatches
                                                                                      : 0;
            for (unsigned i = 0; i < watches; ++i) {
                if (try_take())
                    return;
                __builtin_ia32_pause();
                if (watches == kWarmWatches && i % kYieldEvery == kYieldEvery - 1)
                    sched_yield();
            }
            if (watches == kWarmWatches)
                count_.fetch_and(~kWarm, std::memory_order_relaxed);
            const std::uint32_t seen = count_.load(std::memory_order_relaxed);
            if ((seen & kCount) != 0) {
                if (try_take())
                    return;
                continue;
            }
            // Woken by a release, or by a warning that the turn is near.
            count_.wait(seen, std::memory_order_relaxed);
            if (try_take())
                return;
        }
    }

  private:
    // About ten microseconds on a current processor: longer pays off for two
    // or four threads, but a dozen threads watching that long take the
    // processors from the ones that run.
    static constexpr unsigned kWatches = 2000;
    // A warm host's turn comes within a few requests. It yields the
    // processor often while it watches: the threads that run, or any other
    // program's, take it at once, and the OS still counts the host as
    // running rather than asleep.
    static constexpr unsigned kWarmWatches = 20000;
    static constexpr unsigned kYieldEvery = 8;
    static constexpr std::uint32_t kWarm = 1u << 31;
    static constexpr std::uint32_t kCount = kWarm - 1;

    // Takes a wake-up; taking one ends the warning too.
    bool try_take() {
        std::uint32_t seen = count_.load(std::memory_order_relaxed);
        while ((seen & kCount) != 0)
            if (count_.compare_exchange_weak(seen, (seen - 1) & kCount, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return true;
        return false;
    }

    std::atomic<std::uint32_t> count_{0};
};

} // namespace hk::detail
