// An OS thread that runs simulated threads. A thread registered with
// ThreadScope runs on its own OS thread's native context; the threads the
// kernel starts (SimThread, system threads) are, in the deterministic modes,
// fibers on the host of the thread that started them, or on a host OS thread
// of their own when started from outside the simulation. The run passes
// between two threads of one host by a switch of context, and between hosts by
// the wake-up of the other host's OS thread. In the parallel mode every
// simulated thread is an OS thread and the only thread of its host.
#pragma once

#include "platform/kernel/scheduling/fiber.h"
#include "platform/kernel/scheduling/host_wakeup.h"

#include <cstddef>

struct _KTHREAD;

namespace hk::detail {

struct Host {
    // Released once for each wake-up counted in `signals`.
    HostWakeup wakeup;
    // The OS thread's own context: the registered thread's, or the loop of a
    // host started for fibers only.
    Fiber native;

    // Guarded by the scheduler's lock.
    _KTHREAD* granted = nullptr; // given the run, not yet switched to
    // Wake-ups released or about to be: the host takes every one before it is
    // used again, so that none arrives late at a host that has moved on.
    std::size_t signals = 0;
    std::size_t members = 0; // live simulated threads that run here
    bool fibers_only = false;
    int pinned_cpu = -1; // the processor the OS thread is pinned to, or -1
};

// The host of the calling OS thread, made on first use; null for `peek`.
Host& this_host();
Host* peek_this_host();

} // namespace hk::detail
