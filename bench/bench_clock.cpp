#include "bench/bench_clock.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

void DualClock::restart() {
    virtual_start_ = hk::now();
    real_start_ = std::chrono::steady_clock::now();
}

ClockSpan DualClock::elapsed() const {
    ClockSpan span;
    span.virtual_time = hk::now() - virtual_start_;
    span.real_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start_).count();
    return span;
}

long peak_rss_kib() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return usage.ru_maxrss; // KiB on Linux
}

long current_rss_kib() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long size_pages = 0;
    long resident_pages = 0;
    int read = std::fscanf(file, "%ld %ld", &size_pages, &resident_pages);
    std::fclose(file);
    if (read != 2)
        return 0;
    return resident_pages * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace bench
