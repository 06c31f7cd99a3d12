// The host kernel's own interface for the rest of the host side (class driver,
// simulated card, tests, tvcard): virtual time, simulated threads, bug checks
// and kernel handles. Driver code never includes this file; it sees only the
// platform calls of platform/include/.
#pragma once

#include "platform/include/nt_kernel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// Virtual time in the kernel's own unit, 100 ns, counted from boot.
using VirtualTime = std::int64_t;
inline constexpr VirtualTime kMicrosecond = 10;
inline constexpr VirtualTime kMillisecond = 10'000;
inline constexpr VirtualTime kSecond = 10'000'000;

namespace detail {
// The virtual clock's count; only the scheduler moves it. Read through now().
extern std::atomic<VirtualTime> clock_value;
} // namespace detail

// The virtual clock. It moves only when every simulated thread is blocked in a
// kernel call, jumping to the earliest wake-up (or with the wall clock in the
// real-time mode). Read in place: device models read it at every bus byte.
inline VirtualTime now() {
    return detail::clock_value.load(std::memory_order_acquire);
}

enum class SchedulingMode {
    Deterministic, // one simulated thread runs at a time, hand-over only at blocking calls
    Parallel,      // threads run at once; the clock moves when none is running
    Realtime,      // deterministic hand-over, clock paced to the wall clock
};
void set_scheduling_mode(SchedulingMode mode);
SchedulingMode scheduling_mode();

// Stops the run with a clear message naming the call, the current thread and the
// reason, the way a driver verifier's bug check does. Tests catch it as a death.
[[noreturn]] void bug_check(std::string_view call, std::string_view reason);

// Registers the calling OS thread as a simulated thread (PASSIVE_LEVEL, the
// default priority of a system thread) for the lifetime of the scope. Test and
// application threads do this before they call into a driver. In the
// deterministic mode the constructor waits for the new thread's turn. A scope
// opened on a thread that is already simulated keeps that thread's identity.
// The thread must end at PASSIVE_LEVEL holding no lock.
class ThreadScope {
  public:
    explicit ThreadScope(std::string name);
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
};

// A simulated thread started by the host side (a second application thread in
// a test, say). It is in line to run as soon as the constructor returns, after
// the threads already in line. In the deterministic modes it is a fiber on the
// OS thread of the thread that started it; in the parallel mode an OS thread.
// join() is a kernel wait: in the deterministic mode it lets the other
// simulated threads run while it waits. From a thread that is not simulated,
// join() is a plain wait for the thread's end.
class SimThread {
  public:
    SimThread(std::string name, std::function<void()> body);
    ~SimThread(); // joins when still joinable
    void join();
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

bool current_thread_registered();
std::string current_thread_name();
// The same name without a copy, valid while the calling thread lives.
std::string_view current_thread_name_view();

// Blocks the caller for a span of virtual time the way a bus access that is
// taking its bus time does: allowed at APC_LEVEL (callers of the capture
// driver's bus hold a fast mutex), like a delay in every other respect.
void spend_time(VirtualTime duration);

// Puts the kernel back in its boot state between scenarios: clock at 0, no
// threads but the caller, empty logs, handles and pool records, the
// deterministic mode, the boot lock order. Stops the run when a simulated
// thread other than the caller still exists.
void reset();

// Kernel handles (threads, registry keys). ZwClose closes any of them.
class KernelObject {
  public:
    virtual ~KernelObject() = default;
    virtual const char* kind() const = 0;
};
HANDLE insert_handle(std::shared_ptr<KernelObject> object);
// Null when the handle is not open.
std::shared_ptr<KernelObject> reference_handle(HANDLE handle);
// STATUS_INVALID_HANDLE when the handle is not open.
NTSTATUS close_handle(HANDLE handle);
std::size_t open_handle_count();

// ---------------------------------------------------------------- for the other kernel parts

// Registers a hook that hk::reset() runs, most recently registered first, before
// the scheduler, the clock and the handle table go back to their boot state (so a
// hook may still close handles or wait). Kernel parts register theirs once, at
// load; a hook must not call reset() itself.
void on_reset(std::function<void()> hook);

// Stops the run when the calling OS thread is not a simulated thread: the kernel
// calls that depend on the thread (IRQL, waits, locks, handles) start with it.
void require_registered(std::string_view call);

// The priority of the calling simulated thread (8 unless it was changed).
KPRIORITY current_thread_priority();

// The simulated threads that exist now (started and not yet ended).
std::size_t live_thread_count();

// How often the run passed from one simulated thread to another since reset():
// the cost of scheduling, since a wait that nobody can overtake costs none.
std::uint64_t hand_over_count();

// Makes the next `count` PsCreateSystemThread calls fail with
// STATUS_INSUFFICIENT_RESOURCES, the way low resources would; reset() clears it.
void fail_thread_creations(int count);

// A creation that fail_thread_creations refused: when, and the start
// routine's name ("" when it has no symbol).
struct RefusedThreadCreation {
    VirtualTime time = 0;
    std::string routine;
};
// Every refused creation since reset(), oldest first, so a fault report can
// say what fired.
std::vector<RefusedThreadCreation> refused_thread_creations();

// Makes the next `count` ObReferenceObjectByHandle calls on an open handle
// fail with STATUS_INSUFFICIENT_RESOURCES; reset() clears it.
void fail_object_references(int count);

// Objects that ObReferenceObjectByHandle references and that no
// ObDereferenceObject has released yet.
std::size_t referenced_object_count();

} // namespace hk
