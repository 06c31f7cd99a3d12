// Both clocks at once: the host kernel's virtual clock and the wall clock, read
// together so that a benchmark reports how much virtual time one second of real
// time buys on this machine, whatever its speed. And the process's memory high
// water mark, for what a run costs in memory.
#pragma once

#include "platform/kernel/hk_core.h"

#include <chrono>
#include <cstdint>

namespace bench {

struct ClockSpan {
    hk::VirtualTime virtual_time = 0; // 100 ns units
    double real_seconds = 0;

    double virtual_seconds() const { return double(virtual_time) / double(hk::kSecond); }
    // Virtual seconds per real second; 0 when no real time passed.
    double speed() const { return real_seconds > 0 ? virtual_seconds() / real_seconds : 0; }
};

class DualClock {
  public:
    DualClock() { restart(); }
    void restart();
    ClockSpan elapsed() const;

  private:
    hk::VirtualTime virtual_start_ = 0;
    std::chrono::steady_clock::time_point real_start_;
};

// The largest resident set the process has had so far, in KiB (getrusage).
long peak_rss_kib();
// The resident set now, in KiB (/proc/self/statm); 0 when it cannot be read.
long current_rss_kib();

} // namespace bench
