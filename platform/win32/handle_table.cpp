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

std::mutex table_lock;
std::map<std::uintptr_t, std::shared_ptr<HandleObject>> table;
std::uintptr_t next_handle = kFirstHandle;

} // namespace

HANDLE insert_handle(std::shared_ptr<HandleObject> object) {
    std::lock_guard guard(table_lock);
    const std::uintptr_t value = next_handle;
    next_handle += kHandleStep;
    table.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<HandleObject> lookup_handle(HANDLE handle, HandleKind kind) {
    std::lock_guard guard(table_lock);
    const auto it = table.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.end() || it->second->kind != kind) {
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<HandleObject> remove_handle(HANDLE handle, HandleKind kind) {
    std::lock_guard guard(table_lock);
    const auto it = table.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.end() || it->second->kind != kind) {
        return nullptr;
    }
    std::shared_ptr<HandleObject> object = std::move(it->second);
    table.erase(it);
    return object;
}

} // namespace detail

void close_all_handles() {
    std::map<std::uintptr_t, std::shared_ptr<detail::HandleObject>> closing;
    {
        std::lock_guard guard(detail::table_lock);
        closing.swap(detail::table);
    }
    // The objects are released here, outside the table's lock: a mutex's last
    // reference gives up its lock file as it goes.
}

std::size_t open_handle_count() {
    std::lock_guard guard(detail::table_lock);
    return detail::table.size();
}

} // namespace win32host
