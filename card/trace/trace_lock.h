// The recorder's lock. A bus access records three or four things, each under
// the lock, and another thread wants it only in the parallel mode while a
// reader visits the records; so the usual case is an uncontended take and
// give back, which this does with one atomic exchange and one store. A
// thread that finds it taken yields until it is free: nobody holds it across
// a wait or for longer than a visit of the records.
#pragma once

#include <atomic>
#include <thread>

namespace card {

class TraceLock {
  public:
    void lock() noexcept {
        while (taken_.exchange(true, std::memory_order_acquire)) {
            while (taken_.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    void unlock() noexcept { taken_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> taken_{false};
};

} // namespace card
