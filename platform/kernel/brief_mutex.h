// A mutex for state that many OS threads touch for a few hundred
// instructions at a time, as they do at once in the parallel scheduling mode.
// A plain mutex puts a thread that finds it taken to sleep in the OS at once,
// and the OS puts it back on a processor only tens of microseconds later,
// long after the holder has let go. So a taker first tries again for a few
// microseconds, and only then waits in the OS.
#pragma once

#include <mutex>

namespace hk {

class BriefMutex {
  public:
    void lock() {
        for (unsigned i = 0; i < kTries; ++i) {
            if (mutex_.try_lock())
                return;
            __builtin_ia32_pause();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

  private:
    static constexpr unsigned kTries = 1000;
    std::mutex mutex_;
};

} // namespace hk
