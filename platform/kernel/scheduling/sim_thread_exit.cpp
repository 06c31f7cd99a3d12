#include "platform/kernel/scheduling/sim_thread_exit.h"

#include "platform/kernel/checks/lock_order.h"
#include "platform/kernel/scheduling/scheduler.h"

namespace hk::detail {

Host* end_thread(Thread* self, const char* call) {
    for (const auto& level : self->levels)
        if (level.kind != LevelKind::Raise)
            bug_check(call,
                      std::string("the thread ends holding ") +
                          (level.kind == LevelKind::FastMutex ? "fast mutex " : "spin lock ") +
                          describe_object(level.lock));
    if (self->irql != PASSIVE_LEVEL)
        bug_check(call, "the thread ends at " + irql_name(self->irql) + ", not PASSIVE_LEVEL");
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    Host* host = scheduler.exit(lk, self, call);
    set_current_thread(nullptr);
    return host;
}

} // namespace hk::detail
