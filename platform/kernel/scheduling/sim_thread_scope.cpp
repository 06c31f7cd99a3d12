// Host threads entering the simulation: ThreadScope registers the calling OS
// thread, SimThread starts a new one. Both end the way a system thread ends: at
// PASSIVE_LEVEL, holding nothing.
#include "platform/kernel/scheduling/scheduler.h"

#include "platform/kernel/scheduling/sim_thread_exit.h"

#include <thread>

namespace hk {

using detail::Scheduler;
using detail::Thread;

namespace {

constexpr KPRIORITY kDefaultPriority = 8;

} // namespace

ThreadScope::ThreadScope(std::string name) {
    if (Thread* self = detail::current_thread()) {
        // Already simulated (a nested scope, or a SimThread body): keep that identity.
        ++self->scope_depth;
        return;
    }
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    auto thread = scheduler.admit(lk, std::move(name), false, kDefaultPriority);
    thread->scope_depth = 1;
    scheduler.await_run(lk, thread.get());
    detail::set_current_thread(thread.get());
}

ThreadScope::~ThreadScope() {
    Thread* self = detail::current_thread();
    if (self == nullptr || --self->scope_depth > 0)
        return;
    detail::end_thread(self, "hk::ThreadScope");
}

struct SimThread::State {
    std::shared_ptr<Thread> record;
    std::thread os_thread;
};

SimThread::SimThread(std::string name, std::function<void()> body)
    : state_(std::make_shared<State>()) {
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    state_->record = scheduler.admit(lk, std::move(name), false, kDefaultPriority);
    Thread* record = state_->record.get();
    // Started under the kernel lock, so the new thread cannot run before it is recorded.
    state_->os_thread = std::thread([record, body = std::move(body)] {
        {
            auto& sched = Scheduler::instance();
            auto inner = sched.lock();
            sched.await_run(inner, record);
        }
        detail::set_current_thread(record);
        record->scope_depth = 1;
        body();
        detail::end_thread(record, "hk::SimThread");
    });
}

SimThread::~SimThread() {
    if (state_ && state_->os_thread.joinable())
        join();
}

void SimThread::join() {
    if (!state_->os_thread.joinable())
        return;
    Thread* target = state_->record.get();
    if (Thread* self = detail::current_thread()) {
        if (self == target)
            bug_check("hk::SimThread::join", "a thread cannot wait for its own end");
        auto& scheduler = Scheduler::instance();
        auto lk = scheduler.lock();
        if (target->state != detail::RunState::Exited) {
            scheduler.enqueue_waiter(target, self);
            scheduler.block(lk, self,
                            {detail::WaitKind::ThreadEnd, target, "hk::SimThread::join", {}});
        }
    }
    state_->os_thread.join();
}

void set_scheduling_mode(SchedulingMode mode) {
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    scheduler.set_mode(lk, mode);
}

SchedulingMode scheduling_mode() {
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    return scheduler.mode();
}

std::uint64_t hand_over_count() {
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    return scheduler.hand_overs();
}

std::size_t live_thread_count() {
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    return scheduler.live_count();
}

} // namespace hk
