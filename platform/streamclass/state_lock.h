// The lock over the class driver's bookkeeping. Every request takes it three
// or four times, nearly always uncontended, and it is only ever held for a few
// table reads and writes (never across the minidriver, a kernel wait or a
// thread switch), so one atomic exchange to take it and one store to give it
// back are enough; a thread that finds it taken yields until it is free.
#pragma once

#include <atomic>
#include <thread>

namespace sc::detail {

class StateLock {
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

} // namespace sc::detail
