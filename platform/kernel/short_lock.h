// A lock for short sections that a hot path takes several times and that
// another thread wants only now and then: the card's models, the trace
// recorder and the class driver's bookkeeping. The usual case is an
// uncontended take and give back, which this does with one atomic exchange
// and one store, a fraction of a mutex's cost. A thread that finds it taken
// yields until it is free, so nobody may hold it across a kernel wait or a
// thread switch.
#pragma once

#include <atomic>
#include <thread>

namespace hk {

class ShortLock {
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

} // namespace hk
