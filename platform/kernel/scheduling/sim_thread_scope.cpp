// Host threads entering the simulation: ThreadScope registers the calling OS
// thread, SimThread starts a new one. Both end the way a system thread ends: at
// PASSIVE_LEVEL, holding nothing.
#include "platform/kernel/scheduling/scheduler.h"

#include "platform/kernel/scheduling/sim_thread_exit.h"
#include "platform/kernel/scheduling/sim_thread_start.h"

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
    detail::Host& host = detail::this_host();
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    auto thread = scheduler.admit(lk, std::move(name), false, kDefaultPriority, &host);
    thread->scope_depth = 1;
    scheduler.park(lk, thread.get());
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
    std::thread os_thread; // the parallel mode's
    bool joined = false;
};

SimThread::SimThread(std::string name, std::function<void()> body)
    : state_(std::make_shared<State>()) {
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    auto started = detail::start_thread(lk, std::move(name), false, kDefaultPriority,
                                        [body = std::move(body)](Thread* self) {
                                            self->scope_depth = 1;
                                            body();
                                            return detail::end_thread(self, "hk::SimThread");
                                        });
    state_->record = std::move(started.record);
    state_->os_thread = std::move(started.os_thread);
    scheduler.unlock_and_signal(lk);
}

SimThread::~SimThread() {
    if (state_ && !state_->joined)
        join();
}

void SimThread::join() {
    if (state_->joined)
        return;
    Thread* target = state_->record.get();
    auto& scheduler = Scheduler::instance();
    if (Thread* self = detail::current_thread()) {
        if (self == target)
            bug_check("hk::SimThread::join", "a thread cannot wait for its own end");
        auto lk = scheduler.lock();
        if (target->state != detail::RunState::Exited) {
            scheduler.enqueue_waiter(target, self);
            scheduler.block(lk, self,
                            {detail::WaitKind::ThreadEnd, target, "hk::SimThread::join", {}});
        }
    } else if (!state_->os_thread.joinable()) {
        auto lk = scheduler.lock();
        scheduler.wait_for_end(lk, target);
    }
    if (state_->os_thread.joinable())
        state_->os_thread.join();
    state_->joined = true;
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
