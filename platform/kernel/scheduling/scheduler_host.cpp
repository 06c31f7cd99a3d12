// How the run reaches the thread it was given to. Each host waits for the
// run on its own: the context that runs on its OS thread when the run goes
// elsewhere waits on the host's wake-up count (host_wakeup.h), in place, and
// when the run comes back to the host it switches to whichever of the host's
// threads was given it. Between two threads of one host no OS thread sleeps or wakes at all.
#include "platform/kernel/scheduling/scheduler.h"

#include <thread>
#include <utility>

namespace hk::detail {
namespace {

// The calling OS thread's host. A plain pointer in the static TLS block, so
// that the look-up at every grant is one load from the thread pointer; the
// slot below, which has a destructor and so is looked up through the C
// library, is touched only when a host is adopted.
constinit thread_local Host* t_host [[gnu::tls_model("initial-exec")]] = nullptr;

// Gives the calling OS thread's host back when the OS thread ends.
struct HostSlot {
    ~HostSlot() {
        Host* host = t_host;
        if (host == nullptr)
            return;
        auto& scheduler = Scheduler::instance();
        auto lk = scheduler.lock();
        if (host->members == 0)
            scheduler.retire_host(lk, host);
    }
};

thread_local HostSlot t_host_slot;

} // namespace

// Not inlined: a fiber may continue on another OS thread than it left, and
// must read the host of the one it is on, not one it looked up before.
[[gnu::noinline]] Host* peek_this_host() {
    return t_host;
}

Host& this_host() {
    if (Host* host = peek_this_host())
        return *host;
    auto& scheduler = Scheduler::instance();
    Host* host = nullptr;
    {
        auto lk = scheduler.lock();
        host = scheduler.new_host(lk);
    }
    scheduler.adopt_host(host);
    return *host;
}

Host* Scheduler::new_host(KernelLock&) {
    Host* host = nullptr;
    if (!spare_hosts_.empty()) {
        host = spare_hosts_.back();
        spare_hosts_.pop_back();
    } else {
        host = new Host();
    }
    host->granted = nullptr;
    host->members = 0;
    host->fibers_only = false;
    host->pinned_cpu = -1;
    return host;
}

void Scheduler::adopt_host(Host* host) {
    // Touched here so that its destructor runs when the OS thread ends.
    (void)&t_host_slot;
    t_host = host;
    host->native.bind_here();
}

void Scheduler::retire_host(KernelLock& lk, Host* host) {
    while (host->signals > 0) {
        lk.unlock();
        host->wakeup.acquire(false);
        lk.lock();
        --host->signals;
    }
    if (t_host == host)
        t_host = nullptr;
    spare_hosts_.push_back(host);
}

Host* Scheduler::host_for_fiber(KernelLock& lk) {
    if (Thread* self = current_thread())
        return self->host;
    return fibers_host(lk);
}

// The host of the fibers started from outside the simulation: an OS thread
// that does nothing else, and ends when its last fiber has.
Host* Scheduler::fibers_host(KernelLock& lk) {
    if (fibers_host_ == nullptr) {
        Host* host = new_host(lk);
        host->fibers_only = true;
        fibers_host_ = host;
        // It takes the lock before it looks, so it finds the first fiber in place.
        std::thread([this, host] { run_fibers_host(host); }).detach();
    }
    return fibers_host_;
}

void Scheduler::run_fibers_host(Host* host) {
    adopt_host(host);
    auto lk = lock();
    while (host->members != 0) {
        Thread* next = wait_for_grant(lk, host);
        // Back here when a fiber ended and none of this host's was given the run.
        switch_context(lk, host->native, next);
    }
    // The OS thread ends here; its host is given back with it (HostSlot).
}

void Scheduler::move_fibers(Host* from, Host* to) {
    for (const auto& thread : live_) {
        if (thread->host != from)
            continue;
        thread->host = to;
        --from->members;
        ++to->members;
    }
}

Thread* Scheduler::wait_for_grant(KernelLock& lk, Host* host) {
    Host* wake = std::exchange(to_signal_, nullptr);
    while (host->granted == nullptr || host->signals > 0) {
        const bool may_spin = host->pinned_cpu < 0;
        // Straight from the other host's wake-up to this one's wait: taking the
        // lock in between would meet the other host taking it.
        lk.unlock();
        if (wake != nullptr)
            std::exchange(wake, nullptr)->wakeup.release();
        host->wakeup.acquire(may_spin);
        lk.lock();
        --host->signals;
    }
    if (wake != nullptr) {
        lk.unlock();
        wake->wakeup.release();
        lk.lock();
    }
    follow_cpu_setting(host);
    return std::exchange(host->granted, nullptr);
}

void Scheduler::park(KernelLock& lk, Thread* self) {
    Thread* next = wait_for_grant(lk, self->host);
    if (next != self)
        switch_context(lk, *self->context, next);
    // Whoever switched back to this thread took the run given to it.
}

void Scheduler::switch_context(KernelLock& lk, Fiber& from, Thread* next) {
    set_current_thread(next);
    lk.unlock();
    Fiber::switch_to(from, *next->context);
    lk.lock();
}

void Scheduler::leave_ended_fiber(Fiber* self, Host* host) {
    auto lk = lock();
    Fiber* to = &host->native;
    Thread* next = nullptr;
    if (host->members != 0) {
        // The ended fiber waits in place until one of the host's threads has the run.
        next = wait_for_grant(lk, host);
        to = next->context;
    } else if (!host->fibers_only) {
        bug_check("hk::SimThread", "a fiber ended on an OS thread that has left the simulation");
    }
    set_current_thread(next);
    lk.unlock();
    Fiber::leave_for(self, *to);
}

} // namespace hk::detail
