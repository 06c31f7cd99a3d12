#include "platform/kernel/scheduling/sim_thread_start.h"

#include "platform/kernel/scheduling/scheduler.h"

namespace hk::detail {
namespace {

struct FiberStart {
    std::shared_ptr<Thread> record;
    ThreadLife life;
    Fiber* fiber = nullptr;
};

// The bottom of a fiber's stack. Everything the thread owns is gone before
// the last switch, which never comes back to run a destructor.
void fiber_main(void* arg) {
    auto* start = static_cast<FiberStart*>(arg);
    Fiber* self = start->fiber;
    Host* host = start->life(start->record.get());
    delete start;
    Scheduler::instance().leave_ended_fiber(self, host);
}

} // namespace

StartedThread start_thread(KernelLock& lk, std::string name, bool system_thread, KPRIORITY priority,
                           ThreadLife life) {
    auto& scheduler = Scheduler::instance();
    StartedThread started;
    if (scheduler.mode() == SchedulingMode::Parallel) {
        Host* host = scheduler.new_host(lk);
        started.record = scheduler.admit(lk, std::move(name), system_thread, priority, host);
        // Started under the kernel lock, so the new thread cannot run before it is recorded.
        started.os_thread = std::thread([host, record = started.record, life = std::move(life)] {
            auto& inner = Scheduler::instance();
            inner.adopt_host(host);
            {
                auto inner_lk = inner.lock();
                inner.park(inner_lk, record.get());
            }
            set_current_thread(record.get());
            life(record.get());
        });
        return started;
    }
    Host* host = scheduler.host_for_fiber(lk);
    auto* start = new FiberStart{nullptr, std::move(life), nullptr};
    start->fiber = new Fiber(&fiber_main, start);
    started.record = scheduler.admit(lk, std::move(name), system_thread, priority, host);
    started.record->context = start->fiber;
    start->record = started.record;
    return started;
}

} // namespace hk::detail
