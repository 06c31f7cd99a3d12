// The kernel's record of one simulated thread. Drivers see it only as the opaque
// PKTHREAD that KeGetCurrentThread returns; the host kernel keeps here what the
// thread runs at (IRQL, priority, the levels it has raised and the locks it
// holds) and where the scheduler has it.
#pragma once

#include "platform/kernel/hk_core.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hk::detail {

struct Host;
class Fiber;

// One step up the thread's IRQL, innermost last: an explicit raise, a spin lock
// or a fast mutex. A fast mutex or a spin lock stays on the list until it is
// released, so the list is also the set of locks the thread holds.
enum class LevelKind { Raise, SpinLock, FastMutex };

struct HeldLevel {
    LevelKind kind;
    const void* lock;        // null for a raise
    const std::string* name; // the lock's interned name (empty when none), null for a raise
    KIRQL from;
    KIRQL to;
    // A fast mutex's Contention when this thread became its owner: unchanged
    // at release, nobody has come to wait for it since.
    ULONG contention_seen;
};

enum class RunState {
    Running, // may run (holds the run token in the deterministic mode)
    Ready,   // deterministic mode: waits in line for the run token
    Blocked, // in a kernel wait: delay, event, fast mutex, bus time, join
    Exited,
};

enum class WaitKind { None, Delay, BusTime, Event, FastMutex, ThreadEnd };

// What a thread record's header holds, so that a wait can tell a thread
// object from an event by its first bytes before it looks up references.
inline constexpr UCHAR kThreadObjectType = 6;
inline constexpr UCHAR kThreadObjectMark = 0x54;

} // namespace hk::detail

struct _KTHREAD {
    // Laid out as every dispatcher object starts; never an event's type.
    DISPATCHER_HEADER header{hk::detail::kThreadObjectType, 0, 0,
                             hk::detail::kThreadObjectMark, 0, {}};
    std::uint64_t id = 0;
    std::string name;
    bool system_thread = false;

    // Owned by the thread itself; others read them only while it is blocked.
    KIRQL irql = PASSIVE_LEVEL;
    KPRIORITY priority = 8;
    std::vector<hk::detail::HeldLevel> levels;
    int scope_depth = 0;
    std::jmp_buf* exit_jump = nullptr;
    NTSTATUS exit_status = STATUS_SUCCESS;

    // Guarded by the scheduler's lock.
    hk::detail::RunState state = hk::detail::RunState::Ready;
    // Where the thread runs: its host (an OS thread) and its context there,
    // the host's native one or a fiber of its own. A fiber's host changes only
    // while it does not run (when the thread that hosted it leaves).
    hk::detail::Host* host = nullptr;
    hk::detail::Fiber* context = nullptr;
    // The waiter queue of a dispatcher object the thread is in, and its
    // neighbours there.
    const void* queued_on = nullptr;
    _KTHREAD* queue_prev = nullptr;
    _KTHREAD* queue_next = nullptr;
    hk::detail::WaitKind wait_kind = hk::detail::WaitKind::None;
    const void* wait_object = nullptr;
    const char* wait_call = "";
    bool timed = false;
    hk::VirtualTime deadline = 0;
    std::size_t timer_slot = 0; // its place in the scheduler's timers while timed
    // Parallel mode: the line of threads blocked on an object, in the order
    // they blocked, whose first few are warmed for their turn.
    _KTHREAD* line_prev = nullptr;
    _KTHREAD* line_next = nullptr;
    bool in_line = false;
    std::uint64_t block_seq = 0;
    bool signalled = false;
};

namespace hk::detail {

using Thread = _KTHREAD;

// The simulated thread the calling OS thread is, or null.
Thread* current_thread();

// The same read in place, for the smallest routines that never wait between
// the read and its use: a fiber that waits may go on on another OS thread,
// so code that can wait calls current_thread() instead.
extern constinit thread_local Thread* t_current_thread [[gnu::tls_model("initial-exec")]];
inline Thread* current_thread_here() {
    return t_current_thread;
}

// Stops the run: `call` came from an OS thread the kernel does not know.
[[noreturn, gnu::cold]] void unknown_caller(const char* call);
void set_current_thread(Thread* thread);

// The calling simulated thread; stops the run when the OS thread is unknown.
[[gnu::visibility("hidden")]] Thread* require_current(const char* call);

// The same read in place, for a call that does not wait before it is done
// with the thread (see current_thread_here).
inline Thread* require_current_here(const char* call) {
    Thread* self = current_thread_here();
    if (self == nullptr) [[unlikely]]
        unknown_caller(call);
    return self;
}

// "PASSIVE_LEVEL", "APC_LEVEL", "DISPATCH_LEVEL", "HIGH_LEVEL" or "IRQL n".
std::string irql_name(KIRQL irql);

} // namespace hk::detail
