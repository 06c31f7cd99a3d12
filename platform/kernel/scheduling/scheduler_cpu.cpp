// Pinning the calling OS thread to one processor and back (sched_setaffinity
// on the calling thread only).
#include "platform/kernel/scheduling/scheduler_cpu.h"

#include "platform/kernel/scheduling/scheduler.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

namespace hk::detail {
namespace {

// The processors the calling OS thread had before it was pinned.
thread_local cpu_set_t t_saved_cpus;
thread_local bool t_saved = false;

} // namespace

int calling_thread_cpu() {
    return sched_getcpu();
}

int calling_thread_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
}

bool pin_calling_thread(int cpu) {
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return false;
    if (!t_saved) {
        if (sched_getaffinity(0, sizeof t_saved_cpus, &t_saved_cpus) != 0)
            return false;
        t_saved = true;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

void unpin_calling_thread() {
    if (!t_saved)
        return;
    sched_setaffinity(0, sizeof t_saved_cpus, &t_saved_cpus);
    t_saved = false;
}

bool single_cpu_default() {
    if (const char* value = std::getenv("TVCARD_SINGLE_CPU"); value != nullptr && *value != 0)
        return std::strcmp(value, "0") != 0;
#if defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace hk::detail

namespace hk {

void set_single_cpu(bool on) {
    auto& scheduler = detail::Scheduler::instance();
    auto lk = scheduler.lock();
    scheduler.set_single_cpu(lk, on);
}

bool single_cpu() {
    auto& scheduler = detail::Scheduler::instance();
    auto lk = scheduler.lock();
    return scheduler.single_cpu();
}

} // namespace hk
