// A lock for the card's short sections: the capture driver model's state and
// the trace recorder. A bus access takes them several times, and another
// thread wants one of them only in the parallel mode (a second driver thread,
// or a reader visiting the records); so the usual case is an uncontended take
// and give back, which this does with one atomic exchange and one store, a
// fraction of a mutex's cost. A thread that finds it taken yields until it is
// free: nobody holds it across a kernel wait.
#pragma once

#include <atomic>
#include <thread>

namespace card {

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

} // namespace card
