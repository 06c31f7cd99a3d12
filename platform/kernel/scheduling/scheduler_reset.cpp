// hk::reset(): the boot state between scenarios, and the hooks through which the
// other kernel parts (pool, debug output, registry, loader) join in.
#include "platform/kernel/scheduling/scheduler_reset.h"
#include "platform/kernel/scheduling/thread_object.h"

#include "platform/kernel/scheduling/scheduler.h"

#include <mutex>
#include <vector>

namespace hk {
namespace {

struct ResetHooks {
    std::mutex mutex;
    std::vector<std::function<void()>> hooks;
};

ResetHooks& reset_hooks() {
    // Built on first use: kernel parts register from their static initializers.
    static ResetHooks* hooks = new ResetHooks();
    return *hooks;
}

void refuse_other_threads(detail::Scheduler& scheduler, detail::Thread* self) {
    auto lk = scheduler.lock();
    const auto others = scheduler.live_names(self);
    if (others.empty())
        return;
    std::string list;
    for (const auto& name : others)
        list += (list.empty() ? "'" : ", '") + name + "'";
    bug_check("hk::reset", "simulated threads still exist: " + list);
}

void run_hooks() {
    std::vector<std::function<void()>> hooks;
    {
        auto& registry = reset_hooks();
        std::lock_guard<std::mutex> guard(registry.mutex);
        hooks = registry.hooks;
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        (*it)();
}

} // namespace

void on_reset(std::function<void()> hook) {
    auto& registry = reset_hooks();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.hooks.push_back(std::move(hook));
}

void reset() {
    auto& scheduler = detail::Scheduler::instance();
    detail::Thread* self = detail::current_thread();
    refuse_other_threads(scheduler, self);
    run_hooks();
    {
        auto lk = scheduler.lock();
        scheduler.reset(lk, self);
    }
    if (self != nullptr) {
        self->irql = PASSIVE_LEVEL;
        self->priority = 8;
        self->levels.clear();
    }
    detail::reset_object_references();
    detail::reset_handles();
    detail::reset_lock_order();
    detail::reset_thread_creation_faults();
}

} // namespace hk
