// System threads: each is registered with the scheduler before
// PsCreateSystemThread returns, so it starts in a fixed place in the ready
// line (a fiber, or an OS thread in the parallel mode: sim_thread_start.h). PsTerminateSystemThread
// jumps back to the thread's own starting frame (longjmp), so no exception ever crosses a driver
// frame; returning from the start routine ends the thread the same way.
#include "platform/kernel/scheduling/scheduler.h"
#include "platform/kernel/scheduling/scheduler_reset.h"
#include "platform/kernel/scheduling/sim_thread_exit.h"
#include "platform/kernel/scheduling/sim_thread_start.h"
#include "platform/kernel/scheduling/thread_object.h"
#include "platform/kernel/pool/pool_image_names.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using hk::detail::Thread;
using hk::detail::ThreadObject;

constexpr KPRIORITY kSystemThreadPriority = 8;

std::atomic<int> g_failing_creations{0};
std::mutex g_refused_mutex;
std::vector<hk::RefusedThreadCreation> g_refused;

// The start routine's symbol names the thread ("DemodTrackingThread").
std::string routine_name(PKSTART_ROUTINE routine) {
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    const void* address = reinterpret_cast<const void*>(routine);
    hk::MappedSymbol mapped;
    if (hk::mapped_image_symbol(address, mapped))
        return mapped.start == address ? mapped.name.substr(0, mapped.name.find('(')) : "";
    if (dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 ||
        info.dli_sname == nullptr || symbol == nullptr || info.dli_saddr != address)
        return {};
    int status = 0;
    char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && plain != nullptr ? plain : info.dli_sname;
    std::free(plain);
    return name.substr(0, name.find('('));
}

bool take_injected_failure() {
    int left = g_failing_creations.load();
    while (left > 0)
        if (g_failing_creations.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

hk::detail::Host* run_system_thread(Thread* record, PKSTART_ROUTINE start, PVOID context) {
    record->scope_depth = 1;
    std::jmp_buf exit_jump;
    record->exit_jump = &exit_jump;
    const char* volatile end_call = "PsTerminateSystemThread";
    if (setjmp(exit_jump) == 0) {
        start(context);
        end_call = "the end of a system thread's start routine";
    }
    record->exit_jump = nullptr;
    return hk::detail::end_thread(record, end_call);
}

} // namespace

namespace hk {

void fail_thread_creations(int count) {
    g_failing_creations.store(count > 0 ? count : 0);
}

std::vector<RefusedThreadCreation> refused_thread_creations() {
    std::lock_guard lock(g_refused_mutex);
    return g_refused;
}

namespace detail {

void reset_thread_creation_faults() {
    g_failing_creations.store(0);
    std::lock_guard lock(g_refused_mutex);
    g_refused.clear();
}

} // namespace detail
} // namespace hk

extern "C" NTSTATUS NTAPI PsCreateSystemThread(PHANDLE ThreadHandle, ULONG DesiredAccess,
                                               POBJECT_ATTRIBUTES ObjectAttributes,
                                               HANDLE ProcessHandle, PCLIENT_ID ClientId,
                                               PKSTART_ROUTINE StartRoutine, PVOID StartContext) {
    const char* call = "PsCreateSystemThread";
    Thread* self = hk::detail::require_current(call);
    if (self->irql != PASSIVE_LEVEL)
        hk::bug_check(call, "called at " + hk::detail::irql_name(self->irql) +
                                "; threads are created at PASSIVE_LEVEL");
    if (ThreadHandle == nullptr || StartRoutine == nullptr)
        return STATUS_INVALID_PARAMETER;
    // Only system threads exist here: there is no process but the system.
    if (ProcessHandle != nullptr)
        return STATUS_INVALID_HANDLE;
    if (take_injected_failure()) {
        std::lock_guard lock(g_refused_mutex);
        g_refused.push_back({hk::now(), routine_name(StartRoutine)});
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    std::string name = routine_name(StartRoutine);
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.lock();
    auto started =
        hk::detail::start_thread(lk, std::move(name), true, kSystemThreadPriority,
                                 [StartRoutine, StartContext](Thread* self) {
                                     return run_system_thread(self, StartRoutine, StartContext);
                                 });
    auto& record = started.record;
    if (record->name.empty())
        record->name = "system thread " + std::to_string(record->id);
    *ThreadHandle = hk::insert_handle(std::make_shared<ThreadObject>(record));
    if (ClientId != nullptr) {
        ClientId->UniqueProcess = reinterpret_cast<HANDLE>(std::uintptr_t{4});
        ClientId->UniqueThread = reinterpret_cast<HANDLE>(std::uintptr_t(record->id * 4));
    }
    // Nobody waits for a system thread's OS thread: the thread object tells its end.
    if (started.os_thread.joinable())
        started.os_thread.detach();
    scheduler.unlock_and_signal(lk);
    return STATUS_SUCCESS;
}

extern "C" [[noreturn]] NTSTATUS NTAPI PsTerminateSystemThread(NTSTATUS ExitStatus) {
    const char* call = "PsTerminateSystemThread";
    Thread* self = hk::detail::require_current(call);
    if (!self->system_thread || self->exit_jump == nullptr)
        hk::bug_check(call, "thread '" + self->name + "' is not a system thread");
    if (self->irql != PASSIVE_LEVEL)
        hk::bug_check(call, "called at " + hk::detail::irql_name(self->irql) +
                                "; a thread ends at PASSIVE_LEVEL");
    self->exit_status = ExitStatus;
    std::longjmp(*self->exit_jump, 1);
}

extern "C" PKTHREAD NTAPI KeGetCurrentThread(VOID) {
    return hk::detail::require_current("KeGetCurrentThread");
}

extern "C" KPRIORITY NTAPI KeSetPriorityThread(PKTHREAD Thread, KPRIORITY Priority) {
    const char* call = "KeSetPriorityThread";
    auto* self = hk::detail::require_current(call);
    if (self->irql > DISPATCH_LEVEL)
        hk::bug_check(call,
                      "called at " + hk::detail::irql_name(self->irql) + ", above DISPATCH_LEVEL");
    if (Priority < 1 || Priority > HIGH_PRIORITY)
        hk::bug_check(call, "priority " + std::to_string(Priority) + " is outside 1 to 31");
    auto& scheduler = hk::detail::Scheduler::instance();
    auto lk = scheduler.lock();
    if (Thread == nullptr || !scheduler.is_live(Thread))
        hk::bug_check(call, "the thread is not a running thread");
    const KPRIORITY previous = Thread->priority;
    Thread->priority = Priority;
    return previous;
}
