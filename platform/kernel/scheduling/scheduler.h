// The scheduler of simulated threads on the virtual clock. Every dispatcher
// object (event, fast mutex, thread end) keeps its waiters here, keyed by the
// object's address, under one kernel lock; a thread that blocks gives up its run
// and the scheduler decides who runs next and when the clock moves.
#pragma once

#include "platform/kernel/scheduling/host.h"
#include "platform/kernel/scheduling/kernel_lock.h"
#include "platform/kernel/scheduling/ready_line.h"
#include "platform/kernel/scheduling/schedule_policy.h"
#include "platform/kernel/scheduling/scheduler_cpu.h"
#include "platform/kernel/scheduling/sim_thread.h"
#include "platform/kernel/scheduling/timer_heap.h"
#include "platform/kernel/scheduling/waiter_table.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace hk::detail {

struct WaitRequest {
    WaitKind kind;
    const void* object;              // the dispatcher object, null for a delay
    const char* call;                // the kernel call that waits, for the deadlock report
    std::optional<VirtualTime> when; // absolute deadline; none waits without time-out
};

// Used only inside the host kernel: hidden, so that its calls bind inside the
// library instead of going through the symbol table at every wait.
class __attribute__((visibility("hidden"))) Scheduler {
  public:
    static Scheduler& instance() {
        // Never destroyed: threads parked at process exit may still refer to it.
        static Scheduler* scheduler = new Scheduler();
        return *scheduler;
    }

    KernelLock lock() { return KernelLock(mutex_); }

    // A new simulated thread on `host`: running at once when nobody runs,
    // otherwise in line (deterministic) or running beside the others (parallel).
    std::shared_ptr<Thread> admit(KernelLock& lk, std::string name, bool system_thread,
                                  KPRIORITY priority, Host* host);
    // Waits until `self`, which does not run, is given the run. Called on the
    // thread's own host.
    void park(KernelLock& lk, Thread* self);
    // Drops the lock, then wakes the other host that was given the run, if any.
    void unlock_and_signal(KernelLock& lk);
    // Blocks the running thread until it is woken (true) or its deadline passes
    // (false). A waiter on an object must already be in the object's queue.
    bool block(KernelLock& lk, Thread* self, const WaitRequest& request);
    // The cheap path of a timed wait on no object (a delay, bus time): when
    // nobody else can run before `when`, moves the clock there and returns
    // true; the wait is then over. Otherwise block() must be called.
    // The same decision without the lock, for the thread that holds the run
    // in the deterministic mode: there nothing else moves the clock, and the
    // ready line and the timers can only grow under the lock from outside
    // the simulation, which is then as if it came just after.
    bool pass_time_unlocked(VirtualTime when) {
        if (!unlocked_pass_allowed_.load(std::memory_order_acquire) ||
            ready_count_.load(std::memory_order_acquire) != 0 ||
            when >= first_deadline_.load(std::memory_order_acquire))
            return false;
        if (when > clock_value.load(std::memory_order_relaxed))
            clock_value.store(when, std::memory_order_release);
        return true;
    }
    bool pass_time_alone(VirtualTime when) {
        if (mode_ == SchedulingMode::Realtime || others_runnable(nullptr) ||
            (!timers_.empty() && when >= timers_.first()->deadline))
            return false;
        if (when > clock_value.load(std::memory_order_relaxed))
            clock_value.store(when, std::memory_order_release);
        return true;
    }
    // Makes a blocked waiter ready because its object was signalled. The caller
    // has taken it off the object's queue.
    void wake(Thread* waiter);
    // Ends the running thread and hands its run on; returns with the lock
    // dropped, and the host the thread ended on.
    Host* exit(KernelLock& lk, Thread* self, const char* call);
    // Waits, from outside the simulation, until `thread` has ended.
    void wait_for_end(KernelLock& lk, const Thread* thread);

    // Hosts. The host for a fiber started now: the starting thread's, or the
    // host of fibers started from outside the simulation.
    Host* host_for_fiber(KernelLock& lk);
    // A host for a new OS thread of its own (the parallel mode), bound to it
    // by adopt_host.
    Host* new_host(KernelLock& lk);
    void adopt_host(Host* host);
    // Gives back the host of an OS thread that is leaving; it runs no thread.
    void retire_host(KernelLock& lk, Host* host);
    // After its thread has ended (exit), the fiber `self` switches for good
    // to whatever its host runs next.
    [[noreturn]] void leave_ended_fiber(Fiber* self, Host* host);

    // Waiter queues of dispatcher objects, first come first served.
    void enqueue_waiter(const void* object, Thread* waiter);
    Thread* pop_waiter(const void* object); // null when none waits
    bool has_waiters(const void* object) const;
    // Makes every waiter of `object` ready (wake), in the order they came.
    void wake_every_waiter(const void* object);

    bool is_live(const Thread* thread) const;
    std::size_t live_count() const { return live_.size(); }
    // Names of the live threads other than `except`, in the order they started.
    std::vector<std::string> live_names(const Thread* except) const;

    SchedulingMode mode() const { return mode_; }
    // True in the deterministic mode, read without the lock: there only the
    // thread that holds the run touches the dispatcher objects' own fields.
    bool runs_alone() const { return unlocked_pass_allowed_.load(std::memory_order_acquire); }
    KernelLock deferred_lock() { return KernelLock(mutex_, std::defer_lock); }
    std::uint64_t hand_overs() const { return hand_overs_; }
    void set_mode(KernelLock& lk, SchedulingMode mode);
    bool single_cpu() const { return single_cpu_; }
    void set_single_cpu(KernelLock& lk, bool on);

    // Back to boot state; only the caller (if it is simulated) survives.
    void reset(KernelLock& lk, Thread* caller);

  private:
    Scheduler() = default;

    bool others_runnable(const Thread* self) const;
    // Keep the mirrors that pass_time_unlocked reads; called under the lock
    // after every change to what they mirror.
    void note_ready() { ready_count_.store(ready_.size(), std::memory_order_release); }
    void note_timers() {
        first_deadline_.store(timers_.empty() ? INT64_MAX : timers_.first()->deadline,
                              std::memory_order_release);
    }
    void note_mode() {
        unlocked_pass_allowed_.store(mode_ == SchedulingMode::Deterministic,
                                     std::memory_order_release);
    }
    void make_runnable(Thread* thread);
    void join_waiting_line(Thread* thread);
    void leave_waiting_line(Thread* thread);
    void warm_next_waiters();
    // How many of the first waiters are warmed, with `processors` to run on.
    static std::size_t warm_hosts_for(int processors);
    static constexpr std::size_t kWarmHosts = 3;
    static constexpr int kProcessorsToWarm = 8;
    void hand_on(const char* call, Thread* self);
    void grant_run(Thread* thread);
    Thread* wait_for_grant(KernelLock& lk, Host* host);
    void switch_context(KernelLock& lk, Fiber& from, Thread* next);
    Host* fibers_host(KernelLock& lk);
    void run_fibers_host(Host* host);
    void move_fibers(Host* from, Host* to);
    // Checked at every grant, changed almost never.
    void follow_cpu_setting(Host* host) {
        const bool wanted = single_cpu_ && mode_ != SchedulingMode::Parallel;
        if (wanted != (host->pinned_cpu >= 0))
            change_cpu_setting(host, wanted);
    }
    void change_cpu_setting(Host* host, bool pinned);
    void unpin(Host* host);
    bool wake_due_timers();
    void move_clock_to(VirtualTime when);
    bool unlink_waiter(WaiterQueue& queue, Thread* thread);
    // Takes a waiter whose wait of `kind` ended otherwise than by a signal
    // (its deadline) out of the object's queue.
    void remove_from_queue(const void* object, Thread* thread, WaitKind kind);
    [[noreturn]] void report_deadlock(const char* call);
    std::string describe_wait(const Thread* thread) const;

    BriefMutex mutex_;
    SchedulingMode mode_ = SchedulingMode::Deterministic;
    std::vector<std::shared_ptr<Thread>> live_; // in the order they were started
    Thread* token_ = nullptr;                   // deterministic: the thread that runs
    ReadyLine ready_;                           // deterministic: in the order they became ready
    SchedulePolicy policy_;                     // deterministic: which of ready_ runs next
    std::size_t running_ = 0;                   // parallel: threads not blocked
    // Parallel: the threads blocked on an object, in the order they blocked.
    Thread* line_first_ = nullptr;
    Thread* line_last_ = nullptr;
    std::size_t warm_hosts_ = 0;
    TimerHeap timers_;
    // Mirrors of the mode, the ready line's length and the earliest deadline.
    std::atomic<bool> unlocked_pass_allowed_{true};
    std::atomic<std::size_t> ready_count_{0};
    std::atomic<VirtualTime> first_deadline_{INT64_MAX};
    WaiterTable waiters_;
    std::uint64_t next_seq_ = 0;
    std::uint64_t next_thread_id_ = 1;
    std::uint64_t hand_overs_ = 0;
    std::chrono::steady_clock::time_point wall_anchor_;
    VirtualTime virtual_anchor_ = 0;
    bool single_cpu_ = single_cpu_default();
    int shared_cpu_ = -1;               // the processor the pinned hosts share
    std::size_t pinned_threads_ = 0;    // OS threads pinned to it
    Host* to_signal_ = nullptr;         // given the run, woken once the lock is dropped
    Host* fibers_host_ = nullptr;       // runs the fibers started from outside the simulation
    std::vector<Host*> spare_hosts_;    // hosts are never freed: a late wake-up finds memory
    std::condition_variable_any ended_; // told of every end while outside_joiners_ wait
    std::size_t outside_joiners_ = 0;
};

// Moves the virtual clock (clock.cpp).
void set_clock(VirtualTime when);

// The virtual time `span` from now, kept from overflowing.
inline VirtualTime deadline_after(VirtualTime span) {
    const VirtualTime start = now();
    return span > INT64_MAX - start ? INT64_MAX : start + span;
}

// The deadline of a kernel interval: negative is relative, otherwise absolute.
inline VirtualTime deadline_of_interval(LONGLONG interval) {
    if (interval >= 0)
        return interval;
    return interval == INT64_MIN ? INT64_MAX : deadline_after(-interval);
}

} // namespace hk::detail
