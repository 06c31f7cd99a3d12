// ZwSetValueKey: storing a value through an open key handle. The handle's
// access is not held against the kernel-mode caller, as on the platform.
#include "platform/kernel/registry/registry_calls_internal.h"

using namespace hk;
using namespace hk::regcalls;

namespace {

NTSTATUS set_value(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG Type, PVOID Data,
                   ULONG DataSize, RegistryCall& call) {
    std::shared_ptr<RegistryKey> key;
    NTSTATUS status = reference_key(KeyHandle, key);
    if (!NT_SUCCESS(status))
        return status;
    call.key = key->path();
    if (!ValueName || (!Data && DataSize > 0))
        return STATUS_INVALID_PARAMETER;
    status = read_name(ValueName, call.name);
    if (!NT_SUCCESS(status))
        return status;
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    RegistryValue value{Type, std::vector<std::uint8_t>(bytes, bytes + DataSize)};
    return key->store_value(call.name, std::move(value));
}

} // namespace

// TitleIndex is obsolete on the platform and ignored there as here.
extern "C" NTSTATUS NTAPI ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                                        ULONG TitleIndex, ULONG Type, PVOID Data, ULONG DataSize) {
    require_pageable_irql("ZwSetValueKey");
    RegistryCall call{.call = "ZwSetValueKey", .kind = Type, .length = DataSize};
    call.status = set_value(KeyHandle, ValueName, Type, Data, DataSize, call);
    return log_call(std::move(call));
}
