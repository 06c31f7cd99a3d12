// The kernel handle table: threads and registry keys are opened into it and
// ZwClose closes any of them. Values are multiples of four, as on the
// platform, and are not reused before a reset, so a stale handle stays invalid.
#include "platform/kernel/scheduling/scheduler.h"

#include <map>
#include <mutex>

namespace hk {
namespace {

constexpr std::uintptr_t kFirstHandle = 4;

struct HandleTable {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = kFirstHandle;
};

HandleTable& handle_table() {
    static HandleTable* handles = new HandleTable();
    return *handles;
}

} // namespace

HANDLE insert_handle(std::shared_ptr<KernelObject> object) {
    if (!object)
        return nullptr;
    auto& handles = handle_table();
    std::lock_guard<std::mutex> guard(handles.mutex);
    const std::uintptr_t value = handles.next;
    handles.next += 4;
    handles.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> reference_handle(HANDLE handle) {
    auto& handles = handle_table();
    std::lock_guard<std::mutex> guard(handles.mutex);
    auto it = handles.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == handles.objects.end() ? nullptr : it->second;
}

NTSTATUS close_handle(HANDLE handle) {
    std::shared_ptr<KernelObject> closing;
    {
        auto& handles = handle_table();
        std::lock_guard<std::mutex> guard(handles.mutex);
        auto it = handles.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == handles.objects.end())
            return STATUS_INVALID_HANDLE;
        closing = std::move(it->second);
        handles.objects.erase(it);
    }
    // The object goes (its last reference may be here) outside the table's lock.
    closing.reset();
    return STATUS_SUCCESS;
}

std::size_t open_handle_count() {
    auto& handles = handle_table();
    std::lock_guard<std::mutex> guard(handles.mutex);
    return handles.objects.size();
}

namespace detail {

void reset_handles() {
    std::map<std::uintptr_t, std::shared_ptr<KernelObject>> closing;
    {
        auto& handles = handle_table();
        std::lock_guard<std::mutex> guard(handles.mutex);
        closing.swap(handles.objects);
        handles.next = kFirstHandle;
    }
}

} // namespace detail
} // namespace hk

extern "C" NTSTATUS NTAPI ZwClose(HANDLE Handle) {
    hk::detail::Thread* self = hk::detail::require_current("ZwClose");
    if (self->irql != PASSIVE_LEVEL)
        hk::bug_check("ZwClose", "called at " + hk::detail::irql_name(self->irql) +
                                     "; handles are closed at PASSIVE_LEVEL");
    return hk::close_handle(Handle);
}
