// How the scheduler decides. Deterministic (and real-time) mode: one thread holds
// the run token; a thread that blocks hands it to the first thread in the ready
// line; when the line is empty the clock jumps to the earliest deadline and the
// threads due then join the line in deadline order, ties by the order they
// blocked. Parallel mode: threads run at once and the clock moves only when the
// count of running threads drops to zero. In both, a delay that nobody else can
// overtake just moves the clock and returns, with no hand-over at all.
//
// A hand-over gives the run to exactly the next thread (grant_run): on the same
// host it is a switch of context (scheduler_host.cpp); on another host, that
// host's OS thread is woken after the kernel lock is dropped, so that it finds
// the lock free when it wakes.
#include "platform/kernel/scheduling/scheduler.h"

#include "platform/kernel/checks/lock_order.h"
#include "platform/kernel/scheduling/event_check.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace hk::detail {

std::shared_ptr<Thread> Scheduler::admit(KernelLock&, std::string name, bool system_thread,
                                         KPRIORITY priority, Host* host) {
    auto thread = std::make_shared<Thread>();
    thread->id = next_thread_id_++;
    thread->name = std::move(name);
    thread->system_thread = system_thread;
    thread->priority = priority;
    thread->host = host;
    thread->context = &host->native;
    ++host->members;
    live_.push_back(thread);
    if (mode_ == SchedulingMode::Parallel) {
        ++running_;
        grant_run(thread.get());
    } else if (token_ == nullptr) {
        token_ = thread.get();
        grant_run(thread.get());
    } else {
        thread->state = RunState::Ready;
        ready_.push_back(thread.get());
        note_ready();
    }
    return thread;
}

// The thread's host switches to it (or wakes to do so) when it next looks.
void Scheduler::grant_run(Thread* thread) {
    thread->state = RunState::Running;
    Host* host = thread->host;
    host->granted = thread;
    if (host == peek_this_host())
        return;
    ++host->signals;
    if (mode_ == SchedulingMode::Parallel) {
        // Woken under the lock: a wake-up here comes from whoever signalled,
        // which keeps the lock on its own way.
        host->wakeup.release();
        return;
    }
    to_signal_ = host;
}

void Scheduler::unlock_and_signal(KernelLock& lk) {
    Host* host = std::exchange(to_signal_, nullptr);
    lk.unlock();
    if (host != nullptr)
        host->wakeup.release();
}

bool Scheduler::others_runnable(const Thread* self) const {
    if (mode_ == SchedulingMode::Parallel)
        return running_ > 1;
    (void)self;
    return !ready_.empty();
}

bool Scheduler::block(KernelLock& lk, Thread* self, const WaitRequest& request) {
    // The cheap path: nobody else can run before this deadline, so the wait is
    // just the clock moving on.
    if (request.when && !others_runnable(self) &&
        (timers_.empty() || *request.when < timers_.first()->deadline)) {
        if (request.object != nullptr)
            remove_from_queue(request.object, self, request.kind);
        move_clock_to(*request.when);
        return false;
    }

    self->state = RunState::Blocked;
    self->wait_kind = request.kind;
    self->wait_object = request.object;
    self->wait_call = request.call;
    self->signalled = false;
    self->block_seq = next_seq_++;
    self->timed = request.when.has_value();
    if (self->timed) {
        self->deadline = *request.when;
        timers_.insert(self);
        note_timers();
    }

    if (mode_ == SchedulingMode::Parallel) {
        --running_;
        if (request.kind == WaitKind::Event || request.kind == WaitKind::FastMutex) {
            join_waiting_line(self);
            warm_next_waiters();
        }
    } else {
        token_ = nullptr;
    }
    hand_on(request.call, self);
    park(lk, self);

    self->wait_kind = WaitKind::None;
    self->wait_object = nullptr;
    self->timed = false;
    return self->signalled;
}

void Scheduler::wake(Thread* waiter) {
    if (waiter->timed) {
        timers_.erase(waiter);
        note_timers();
        waiter->timed = false;
    }
    waiter->signalled = true;
    make_runnable(waiter);
}

Host* Scheduler::exit(KernelLock& lk, Thread* self, const char* call) {
    self->state = RunState::Exited;
    wake_every_waiter(self);
    auto it = std::find_if(live_.begin(), live_.end(),
                           [self](const std::shared_ptr<Thread>& t) { return t.get() == self; });
    // Held until the run is handed on: a deadlock report still names this thread.
    std::shared_ptr<Thread> hold;
    if (it != live_.end()) {
        hold = *it;
        live_.erase(it);
    }
    if (mode_ == SchedulingMode::Parallel)
        --running_;
    else
        token_ = nullptr;
    Host* host = self->host;
    --host->members;
    if (self->context == &host->native && host->members != 0) {
        // A registered thread leaves its OS thread to its own code: the fibers
        // it hosted move to a host that stays.
        move_fibers(host, fibers_host(lk));
    }
    if (host->members == 0) {
        unpin(host);
        if (host == fibers_host_)
            fibers_host_ = nullptr;
    }
    if (!live_.empty())
        hand_on(call, self);
    hold.reset();
    if (outside_joiners_ != 0)
        ended_.notify_all();
    unlock_and_signal(lk);
    return host;
}

void Scheduler::wait_for_end(KernelLock& lk, const Thread* thread) {
    ++outside_joiners_;
    ended_.wait(lk, [thread] { return thread->state == RunState::Exited; });
    --outside_joiners_;
}

void Scheduler::make_runnable(Thread* thread) {
    if (mode_ == SchedulingMode::Parallel) {
        ++running_;
        ++hand_overs_;
        grant_run(thread);
        if (thread->in_line) {
            leave_waiting_line(thread);
            warm_next_waiters();
        }
    } else {
        thread->state = RunState::Ready;
        ready_.push_back(thread);
        note_ready();
    }
}

// In the parallel mode a thread given the run goes on only once the OS has
// put its OS thread back on a processor, and the clock waits for it. For a
// thread that waited long, and so sleeps, that takes tens of microseconds.
// Waiters on events and fast mutexes are mostly served in the order they
// came to wait (a driver's queue of requests, a mutex's line), so the first
// few of them are warned that their turn is near (host_wakeup.h) and are
// already watching when it comes. Only a hint: who runs is unchanged.
// Watching takes a processor for each warm host beside the two or three
// threads that run, so with few processors none is warmed.
std::size_t Scheduler::warm_hosts_for(int processors) {
    return processors >= kProcessorsToWarm ? kWarmHosts : 0;
}

void Scheduler::join_waiting_line(Thread* thread) {
    thread->line_next = nullptr;
    thread->line_prev = line_last_;
    (line_last_ != nullptr ? line_last_->line_next : line_first_) = thread;
    line_last_ = thread;
    thread->in_line = true;
}

void Scheduler::leave_waiting_line(Thread* thread) {
    (thread->line_prev != nullptr ? thread->line_prev->line_next : line_first_) = thread->line_next;
    (thread->line_next != nullptr ? thread->line_next->line_prev : line_last_) = thread->line_prev;
    thread->line_prev = thread->line_next = nullptr;
    thread->in_line = false;
}

void Scheduler::warm_next_waiters() {
    std::size_t warmed = 0;
    for (Thread* thread = line_first_; thread != nullptr && warmed < warm_hosts_;
         thread = thread->line_next, ++warmed)
        if (thread->host != peek_this_host())
            thread->host->wakeup.warm();
}

// Called when the running thread stopped running: gives the run to the next
// thread (perhaps `self` again), moving the clock when nobody can run, and
// reports a deadlock when nothing is left to wait for. The parallel mode
// gives the run as soon as a thread may run again.
void Scheduler::hand_on(const char* call, Thread* self) {
    (void)self;
    if (mode_ == SchedulingMode::Parallel) {
        if (running_ > 0)
            return;
        if (!wake_due_timers())
            report_deadlock(call);
        return;
    }
    if (token_ != nullptr)
        return;
    if (ready_.empty() && !wake_due_timers())
        report_deadlock(call);
    const std::size_t at =
        policy_.choose(ready_.size(), [this](std::size_t i) { return ready_[i]->id; });
    Thread* next = ready_.take(at);
    note_ready();
    token_ = next;
    grant_run(next);
    ++hand_overs_;
}

bool Scheduler::wake_due_timers() {
    if (timers_.empty())
        return false;
    const VirtualTime due = timers_.first()->deadline;
    move_clock_to(due);
    while (!timers_.empty() && timers_.first()->deadline == due) {
        Thread* thread = timers_.first();
        timers_.erase(thread);
        thread->timed = false;
        if (thread->wait_object != nullptr)
            remove_from_queue(thread->wait_object, thread, thread->wait_kind);
        thread->signalled = false;
        make_runnable(thread);
    }
    note_timers();
    return true;
}

void Scheduler::move_clock_to(VirtualTime when) {
    if (when <= now())
        return;
    if (mode_ == SchedulingMode::Realtime) {
        const auto wall = wall_anchor_ + std::chrono::nanoseconds((when - virtual_anchor_) * 100);
        std::this_thread::sleep_until(wall);
    }
    set_clock(when);
}

// The waiter queues live in waiters_ (waiter_table.h), linked through the
// threads themselves.
void Scheduler::enqueue_waiter(const void* object, Thread* waiter) {
    WaiterQueue& queue = waiters_.find_or_add(object);
    waiter->queued_on = object;
    waiter->queue_next = nullptr;
    waiter->queue_prev = queue.last;
    if (queue.last != nullptr)
        queue.last->queue_next = waiter;
    else
        queue.first = waiter;
    queue.last = waiter;
}

// Takes `thread` out of `queue`; true when the queue fell empty.
bool Scheduler::unlink_waiter(WaiterQueue& queue, Thread* thread) {
    (thread->queue_prev != nullptr ? thread->queue_prev->queue_next : queue.first) =
        thread->queue_next;
    (thread->queue_next != nullptr ? thread->queue_next->queue_prev : queue.last) =
        thread->queue_prev;
    thread->queue_prev = thread->queue_next = nullptr;
    thread->queued_on = nullptr;
    return queue.first == nullptr;
}

Thread* Scheduler::pop_waiter(const void* object) {
    WaiterQueue* queue = waiters_.find(object);
    if (queue == nullptr || queue->first == nullptr)
        return nullptr;
    Thread* first = queue->first;
    if (unlink_waiter(*queue, first))
        waiters_.erase(*queue);
    return first;
}

bool Scheduler::has_waiters(const void* object) const {
    const WaiterQueue* queue = waiters_.find(object);
    return queue != nullptr && queue->first != nullptr;
}

void Scheduler::wake_every_waiter(const void* object) {
    WaiterQueue* queue = waiters_.find(object);
    if (queue == nullptr || queue->first == nullptr)
        return;
    // Taken off the queue one by one: a wake-up touches no queue, so the
    // queue stays where it is in the table meanwhile.
    while (Thread* first = queue->first) {
        unlink_waiter(*queue, first);
        wake(first);
    }
    waiters_.erase(*queue);
}

void Scheduler::remove_from_queue(const void* object, Thread* thread, WaitKind kind) {
    if (thread->queued_on != object)
        return;
    WaiterQueue* queue = waiters_.find(object);
    if (queue == nullptr)
        return;
    const bool empty = unlink_waiter(*queue, thread);
    if (kind == WaitKind::Event)
        uncount_event_waiter(static_cast<KEVENT*>(const_cast<void*>(object)), empty);
    if (empty)
        waiters_.erase(*queue);
}

bool Scheduler::is_live(const Thread* thread) const {
    return std::any_of(live_.begin(), live_.end(),
                       [thread](const std::shared_ptr<Thread>& t) { return t.get() == thread; });
}

std::vector<std::string> Scheduler::live_names(const Thread* except) const {
    std::vector<std::string> names;
    for (const auto& thread : live_)
        if (thread.get() != except)
            names.push_back(thread->name);
    return names;
}

void Scheduler::set_mode(KernelLock&, SchedulingMode mode) {
    const bool parallel_before = mode_ == SchedulingMode::Parallel;
    const bool parallel_after = mode == SchedulingMode::Parallel;
    Thread* self = current_thread();
    if (parallel_before != parallel_after) {
        const std::size_t others = live_.size() - (self != nullptr && is_live(self) ? 1 : 0);
        if (others != 0)
            bug_check("hk::set_scheduling_mode",
                      "the parallel mode is switched on or off only while no other simulated "
                      "thread exists");
        token_ = nullptr;
        running_ = 0;
        if (self != nullptr && is_live(self)) {
            if (parallel_after)
                running_ = 1;
            else
                token_ = self;
        }
    }
    mode_ = mode;
    note_mode();
    wall_anchor_ = std::chrono::steady_clock::now();
    virtual_anchor_ = now();
    if (self != nullptr && is_live(self))
        follow_cpu_setting(self->host);
    // Counted once unpinned, where the parallel mode's threads may run.
    if (parallel_after && !parallel_before)
        warm_hosts_ = warm_hosts_for(calling_thread_processors());
}

void Scheduler::set_single_cpu(KernelLock&, bool on) {
    single_cpu_ = on;
    Thread* self = current_thread();
    if (self != nullptr && is_live(self))
        follow_cpu_setting(self->host);
}

// Pins or unpins the calling OS thread, `host`, as the setting and the mode ask.
void Scheduler::change_cpu_setting(Host* host, bool wanted) {
    if (!wanted) {
        unpin(host);
        return;
    }
    if (shared_cpu_ < 0)
        shared_cpu_ = calling_thread_cpu();
    if (!pin_calling_thread(shared_cpu_)) {
        // Not allowed here (a processor outside the thread's set, say): the
        // threads run where the OS puts them.
        if (pinned_threads_ == 0)
            shared_cpu_ = -1;
        single_cpu_ = false;
        return;
    }
    host->pinned_cpu = shared_cpu_;
    ++pinned_threads_;
}

void Scheduler::unpin(Host* host) {
    if (host->pinned_cpu < 0)
        return;
    unpin_calling_thread();
    host->pinned_cpu = -1;
    // The next thread to pin chooses again, wherever the OS has put it by then.
    if (--pinned_threads_ == 0)
        shared_cpu_ = -1;
}

void Scheduler::reset(KernelLock&, Thread* caller) {
    std::shared_ptr<Thread> keep;
    for (const auto& thread : live_)
        if (thread.get() == caller)
            keep = thread;
    live_.clear();
    ready_.clear();
    policy_.restart();
    timers_.clear();
    note_ready();
    note_timers();
    waiters_.clear();
    token_ = nullptr;
    running_ = 0;
    line_first_ = line_last_ = nullptr;
    next_seq_ = 0;
    hand_overs_ = 0;
    mode_ = SchedulingMode::Deterministic;
    note_mode();
    set_clock(0);
    wall_anchor_ = std::chrono::steady_clock::now();
    virtual_anchor_ = 0;
    next_thread_id_ = 1;
    if (keep) {
        keep->id = next_thread_id_++;
        live_.push_back(keep);
        token_ = keep.get();
        keep->state = RunState::Running;
    }
}

std::string Scheduler::describe_wait(const Thread* thread) const {
    std::string line = "thread '" + thread->name + "' (priority " +
                       std::to_string(thread->priority) + ", " + irql_name(thread->irql) + ") ";
    switch (thread->wait_kind) {
    case WaitKind::Event: {
        const auto* event = static_cast<const KEVENT*>(thread->wait_object);
        line += "waits in " + std::string(thread->wait_call) + " on " +
                (event->Header.Type == NotificationEvent ? "notification" : "synchronization") +
                " event " + describe_object(event) + " without time-out";
        break;
    }
    case WaitKind::FastMutex: {
        const auto* mutex = static_cast<const FAST_MUTEX*>(thread->wait_object);
        const auto* owner = static_cast<const Thread*>(mutex->Owner);
        line += "waits in " + std::string(thread->wait_call) + " on fast mutex " +
                describe_object(mutex) + " held by thread '" +
                (owner != nullptr ? owner->name : std::string("?")) + "'";
        break;
    }
    case WaitKind::ThreadEnd: {
        const auto* target = static_cast<const Thread*>(thread->wait_object);
        line += "waits in " + std::string(thread->wait_call) + " for thread '" + target->name +
                "' to end";
        break;
    }
    default:
        line += std::string("is in ") + thread->wait_call;
        break;
    }
    std::string held;
    for (const auto& level : thread->levels)
        if (level.kind != LevelKind::Raise && level.lock != thread->wait_object)
            held += (held.empty() ? "" : ", ") +
                    std::string(level.kind == LevelKind::FastMutex ? "fast mutex " : "spin lock ") +
                    describe_object(level.lock);
    if (!held.empty())
        line += "; it holds " + held;
    return line;
}

void Scheduler::report_deadlock(const char* call) {
    std::string reason = "deadlock: every thread is blocked and no wake-up is due";
    for (const auto& thread : live_)
        reason += "\n    " + describe_wait(thread.get());
    bug_check(call, reason);
}

} // namespace hk::detail
