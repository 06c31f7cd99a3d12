// Which simulated thread the calling OS thread runs now. The switch between
// fibers of one OS thread sets it, so it follows the fiber, and with it every
// piece of per-thread state the kernel keeps in the thread's record (IRQL,
// held locks, priority, scope depth).
#include "platform/kernel/scheduling/scheduler.h"

namespace hk {
namespace detail {

// In the static TLS block set up with each OS thread (the host kernel is
// always loaded with the program, never opened later), so a read is one load
// from the thread pointer rather than a call that looks the variable up.
constinit thread_local Thread* t_current_thread [[gnu::tls_model("initial-exec")]] = nullptr;

// Not inlined: a fiber may continue on another OS thread than it left, and
// must read the variable of the one it is on, not one it looked up before.
[[gnu::noinline]] Thread* current_thread() {
    return t_current_thread;
}

[[gnu::noinline]] void set_current_thread(Thread* thread) {
    t_current_thread = thread;
}

void unknown_caller(const char* call) {
    bug_check(call, "called from an OS thread the kernel does not know; register it with "
                    "hk::ThreadScope or start it as hk::SimThread");
}

// Not inlined either, for the same reason as current_thread().
[[gnu::noinline]] Thread* require_current(const char* call) {
    Thread* self = current_thread_here();
    if (self == nullptr)
        unknown_caller(call);
    return self;
}

std::string irql_name(KIRQL irql) {
    switch (irql) {
    case PASSIVE_LEVEL:
        return "PASSIVE_LEVEL";
    case APC_LEVEL:
        return "APC_LEVEL";
    case DISPATCH_LEVEL:
        return "DISPATCH_LEVEL";
    case HIGH_LEVEL:
        return "HIGH_LEVEL";
    default:
        return "IRQL " + std::to_string(irql);
    }
}

} // namespace detail

bool current_thread_registered() {
    return detail::current_thread() != nullptr;
}

std::string current_thread_name() {
    return std::string(current_thread_name_view());
}

std::string_view current_thread_name_view() {
    const detail::Thread* self = detail::current_thread();
    return self != nullptr ? std::string_view(self->name) : std::string_view("<unregistered>");
}

void require_registered(std::string_view call) {
    if (detail::current_thread() == nullptr)
        detail::require_current(std::string(call).c_str());
}

KPRIORITY current_thread_priority() {
    const detail::Thread* self = detail::require_current("hk::current_thread_priority");
    auto& scheduler = detail::Scheduler::instance();
    auto lk = scheduler.lock();
    return self->priority;
}

} // namespace hk
