// Object references: ObReferenceObjectByHandle hands out a pointer to the
// object a handle names and keeps the object alive, whatever becomes of the
// handle, until ObDereferenceObject has released every reference taken. A
// thread object's pointer is the thread's own record (what KeGetCurrentThread
// gives that thread), and KeWaitForSingleObject on it waits for the thread's end.
#include "platform/kernel/scheduling/scheduler.h"
#include "platform/kernel/scheduling/thread_object.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

using hk::detail::Thread;

struct Reference {
    std::shared_ptr<hk::KernelObject> object;
    LONG_PTR count = 0;
};

struct ReferenceTable {
    std::mutex mutex;
    std::map<const void*, Reference> references;
};

ReferenceTable& reference_table() {
    static ReferenceTable* references = new ReferenceTable();
    return *references;
}

std::atomic<int> g_failing_references{0};

bool take_injected_reference_failure() {
    int left = g_failing_references.load();
    while (left > 0)
        if (g_failing_references.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

// The pointer a reference hands out: the thread record for a thread, the
// object itself for any other kind.
const void* pointer_of(const std::shared_ptr<hk::KernelObject>& object) {
    if (const auto* thread = dynamic_cast<const hk::detail::ThreadObject*>(object.get()))
        return thread->thread();
    return object.get();
}

} // namespace

namespace hk {

void fail_object_references(int count) {
    g_failing_references.store(count > 0 ? count : 0);
}

std::size_t referenced_object_count() {
    auto& references = reference_table();
    std::lock_guard<std::mutex> guard(references.mutex);
    return references.references.size();
}

namespace detail {

Thread* referenced_thread(const void* object) {
    // Most waits are on events: their header already says they are no
    // thread, which spares the table's lock and look-up.
    const auto* header = static_cast<const DISPATCHER_HEADER*>(object);
    if (header == nullptr || header->Type != kThreadObjectType ||
        header->Inserted != kThreadObjectMark)
        return nullptr;
    auto& references = reference_table();
    std::lock_guard<std::mutex> guard(references.mutex);
    auto it = references.references.find(object);
    if (it == references.references.end())
        return nullptr;
    const auto* thread = dynamic_cast<const ThreadObject*>(it->second.object.get());
    return thread != nullptr ? thread->thread() : nullptr;
}

NTSTATUS wait_for_thread_end(Thread* self, Thread* target, bool poll,
                             std::optional<VirtualTime> deadline, const char* call) {
    if (self == target)
        bug_check(call, "thread '" + self->name + "' waits for its own end");
    auto& scheduler = Scheduler::instance();
    auto lk = scheduler.lock();
    if (target->state == RunState::Exited)
        return STATUS_SUCCESS;
    if (poll)
        return STATUS_TIMEOUT;
    scheduler.enqueue_waiter(target, self);
    const bool ended = scheduler.block(lk, self, {WaitKind::ThreadEnd, target, call, deadline});
    return ended ? STATUS_SUCCESS : STATUS_TIMEOUT;
}

void reset_object_references() {
    std::map<const void*, Reference> dropped;
    {
        auto& references = reference_table();
        std::lock_guard<std::mutex> guard(references.mutex);
        dropped.swap(references.references);
    }
    g_failing_references.store(0);
}

} // namespace detail
} // namespace hk

extern "C" NTSTATUS NTAPI ObReferenceObjectByHandle(HANDLE Handle, ACCESS_MASK DesiredAccess,
                                                    POBJECT_TYPE ObjectType,
                                                    KPROCESSOR_MODE AccessMode, PVOID* Object,
                                                    POBJECT_HANDLE_INFORMATION HandleInformation) {
    const char* call = "ObReferenceObjectByHandle";
    Thread* self = hk::detail::require_current(call);
    if (self->irql != PASSIVE_LEVEL)
        hk::bug_check(call, "called at " + hk::detail::irql_name(self->irql) +
                                "; handles are looked up at PASSIVE_LEVEL");
    if (Object == nullptr)
        return STATUS_INVALID_PARAMETER;
    *Object = nullptr;
    // Every handle here is a kernel handle, which user mode cannot name; and
    // the kernel publishes no object types, so the type is not narrowed.
    if (AccessMode != KernelMode)
        return STATUS_INVALID_HANDLE;
    if (ObjectType != nullptr)
        return STATUS_OBJECT_TYPE_MISMATCH;
    std::shared_ptr<hk::KernelObject> object = hk::reference_handle(Handle);
    if (!object)
        return STATUS_INVALID_HANDLE;
    if (take_injected_reference_failure())
        return STATUS_INSUFFICIENT_RESOURCES;

    const void* pointer = pointer_of(object);
    {
        auto& references = reference_table();
        std::lock_guard<std::mutex> guard(references.mutex);
        Reference& reference = references.references[pointer];
        reference.object = std::move(object);
        ++reference.count;
    }
    if (HandleInformation != nullptr) {
        HandleInformation->HandleAttributes = OBJ_KERNEL_HANDLE;
        HandleInformation->GrantedAccess = DesiredAccess;
    }
    *Object = const_cast<void*>(pointer);
    return STATUS_SUCCESS;
}

extern "C" LONG_PTR FASTCALL ObfDereferenceObject(PVOID Object) {
    const char* call = "ObfDereferenceObject";
    Thread* self = hk::detail::require_current(call);
    if (self->irql > DISPATCH_LEVEL)
        hk::bug_check(call,
                      "called at " + hk::detail::irql_name(self->irql) + ", above DISPATCH_LEVEL");
    std::shared_ptr<hk::KernelObject> last;
    LONG_PTR left = 0;
    {
        auto& references = reference_table();
        std::lock_guard<std::mutex> guard(references.mutex);
        auto it = references.references.find(Object);
        if (it == references.references.end())
            hk::bug_check(call, "the object holds no reference to release");
        left = --it->second.count;
        if (left == 0) {
            last = std::move(it->second.object);
            references.references.erase(it);
        }
    }
    // The object may go with its last reference, outside the table's lock.
    last.reset();
    return left;
}
