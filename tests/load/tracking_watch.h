// What the tuner's debugger output tells of its tracking threads, counted as
// the lines are printed: how many started and ended, and the most that were
// alive at once. A thread says "DemodTrackingThread()" as it starts and
// "Demod Tracking Thread killed" before it lets its stopper go, so a new one
// can only start after the old one's last line.
#pragma once

#include "platform/kernel/debug/debug_log.h"

#include <cstddef>
#include <mutex>

namespace loadtest {

class TrackingWatch {
  public:
    void see(const hk::DebugRecord& record);

    std::size_t started() const;
    std::size_t ended() const;
    std::size_t most_alive() const;
    // Lines printed by tracking threads of every kind.
    std::size_t lines() const;

  private:
    mutable std::mutex mutex_;
    std::size_t started_ = 0;
    std::size_t ended_ = 0;
    std::size_t most_alive_ = 0;
    std::size_t lines_ = 0;
};

} // namespace loadtest
