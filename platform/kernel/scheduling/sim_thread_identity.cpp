// Which simulated thread the calling OS thread is.
#include "platform/kernel/scheduling/scheduler.h"

namespace hk {
namespace detail {
namespace {

thread_local Thread* t_current = nullptr;

} // namespace

Thread* current_thread() {
    return t_current;
}

void set_current_thread(Thread* thread) {
    t_current = thread;
}

Thread* require_current(const char* call) {
    Thread* self = t_current;
    if (self == nullptr)
        bug_check(call, "called from an OS thread the kernel does not know; register it with "
                        "hk::ThreadScope or start it as hk::SimThread");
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
    const detail::Thread* self = detail::current_thread();
    return self != nullptr ? self->name : std::string("<unregistered>");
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
