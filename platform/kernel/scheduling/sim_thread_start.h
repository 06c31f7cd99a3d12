// The start of a simulated thread the kernel runs itself (SimThread, system
// threads): in the deterministic modes a fiber on the host of the thread that
// starts it (or on the host of fibers started from outside the simulation), in
// the parallel mode an OS thread of its own.
#pragma once

#include "platform/kernel/scheduling/kernel_lock.h"
#include "platform/kernel/scheduling/sim_thread.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace hk::detail {

// What the thread does once it has the run: its work, then end_thread, whose
// host it returns. It runs as the current simulated thread.
using ThreadLife = std::function<Host*(Thread* self)>;

struct StartedThread {
    std::shared_ptr<Thread> record;
    std::thread os_thread; // the parallel mode's; joinable only there
};

// Admits the thread under the kernel lock `lk` and starts it; it cannot run
// before the caller drops the lock with Scheduler::unlock_and_signal.
StartedThread start_thread(KernelLock& lk, std::string name, bool system_thread, KPRIORITY priority,
                           ThreadLife life);

} // namespace hk::detail
