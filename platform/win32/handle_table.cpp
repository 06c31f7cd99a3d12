#include "platform/win32/handle_table.h"
#include "platform/win32/win32_process.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace win32host {
namespace detail {
namespace {

// Handle values are multiples of 4 from 0x100 on, like the platform's, and never
// NULL or INVALID_HANDLE_VALUE.
constexpr std::uintptr_t kFirstHandle = 0x100;
constexpr std::uintptr_t kHandleStep = 4;

// Never destroyed, like the platform's handle table: what is open when the
// process ends is released by the system, whatever order static objects go in.
struct Table {
    std::mutex lock;
    std::map<std::uintptr_t, std::shared_ptr<HandleObject>> handles;
    std::uintptr_t next = kFirstHandle;
};

Table& table() {
    static Table* instance = new Table;
    return *instance;
}

} // namespace

HANDLE insert_handle(std::shared_ptr<HandleObject> object) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    const std::uintptr_t value = t.next;
    t.next += kHandleStep;
    t.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<HandleObject> lookup_handle(HANDLE handle, HandleKind kind) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    const auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.handles.end() || it->second->kind != kind) {
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<HandleObject> remove_handle(HANDLE handle, HandleKind kind) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    const auto it = t.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.handles.end() || it->second->kind != kind) {
        return nullptr;
    }
    std::shared_ptr<HandleObject> object = std::move(it->second);
    t.handles.erase(it);
    return object;
}

} // namespace detail

void close_all_handles() {
    std::map<std::uintptr_t, std::shared_ptr<detail::HandleObject>> closing;
    {
        detail::Table& t = detail::table();
        std::lock_guard guard(t.lock);
        closing.swap(t.handles);
    }
    // The objects are released here, outside the table's lock: a mutex's last
    // reference gives up its lock file as it goes.
}

std::size_t open_handle_count() {
    detail::Table& t = detail::table();
    std::lock_guard guard(t.lock);
    return t.handles.size();
}

} // namespace win32host
