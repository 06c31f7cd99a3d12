#include "platform/kernel/registry/registry_calls_internal.h"

#include "platform/kernel/registry/registry_tree_unicode.h"
#include "platform/kernel/scheduling/sim_thread.h"

#include <mutex>

namespace hk {

namespace {

struct CallLog {
    std::mutex lock;
    std::vector<RegistryCall> calls;
};

CallLog& call_log() {
    static CallLog log;
    static std::once_flag hooked;
    std::call_once(hooked, [] { on_reset([] { clear_registry_calls(); }); });
    return log;
}

} // namespace

std::vector<RegistryCall> registry_calls() {
    auto& log = call_log();
    std::lock_guard guard(log.lock);
    return log.calls;
}

void clear_registry_calls() {
    auto& log = call_log();
    std::lock_guard guard(log.lock);
    log.calls.clear();
}

std::optional<KeyHandleInfo> key_handle_info(HANDLE handle) {
    const auto object = reference_handle(handle);
    if (!object || std::string_view(object->kind()) != "Key")
        return std::nullopt;
    return static_cast<const regcalls::KeyObject&>(*object).info;
}

namespace regcalls {

void require_pageable_irql(std::string_view call) {
    const KIRQL irql = KeGetCurrentIrql();
    if (irql >= DISPATCH_LEVEL)
        bug_check(call, "registry accessed at " + detail::irql_name(irql) +
                            "; the registry is pageable and needs PASSIVE_LEVEL");
}

NTSTATUS reference_key(HANDLE handle, std::shared_ptr<RegistryKey>& key) {
    const auto object = reference_handle(handle);
    if (!object)
        return STATUS_INVALID_HANDLE;
    if (std::string_view(object->kind()) != "Key")
        return kStatusObjectTypeMismatch;
    key = static_cast<const KeyObject&>(*object).info.key;
    if (key->deleted())
        return kStatusKeyDeleted;
    return STATUS_SUCCESS;
}

NTSTATUS read_name(const UNICODE_STRING* name, std::string& utf8) {
    utf8.clear();
    if (!name || name->Length == 0)
        return STATUS_SUCCESS;
    if (name->Length % 2 != 0 || !name->Buffer)
        return STATUS_INVALID_PARAMETER;
    auto text = regtext::utf16_to_utf8(std::u16string_view(name->Buffer, name->Length / 2));
    if (!text)
        return STATUS_OBJECT_NAME_INVALID;
    utf8 = std::move(*text);
    return STATUS_SUCCESS;
}

HANDLE open_key_handle(std::shared_ptr<RegistryKey> key, ACCESS_MASK access, ULONG attributes) {
    return insert_handle(std::make_shared<KeyObject>(std::move(key), access, attributes));
}

NTSTATUS log_call(RegistryCall call) {
    call.time = now();
    call.thread = current_thread_name();
    const NTSTATUS status = call.status;
    auto& log = call_log();
    std::lock_guard guard(log.lock);
    log.calls.push_back(std::move(call));
    return status;
}

} // namespace regcalls
} // namespace hk
