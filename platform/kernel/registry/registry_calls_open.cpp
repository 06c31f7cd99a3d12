// ZwOpenKey: opening a subkey relative to an open key.
#include "platform/kernel/registry/registry_calls_internal.h"

using namespace hk;
using namespace hk::regcalls;

namespace {

// Where the name leads from the root key, or the failure status.
NTSTATUS find_target(const std::shared_ptr<RegistryKey>& root, const std::string& name,
                     std::shared_ptr<RegistryKey>& target) {
    if (name.empty()) {
        target = root; // a second handle to the root key itself
        return STATUS_SUCCESS;
    }
    if (name.front() == '\\')
        return kStatusObjectPathSyntaxBad; // an absolute name with a root directory
    if (registry_key_path_error(name))
        return STATUS_OBJECT_NAME_INVALID;
    target = root->find_subkey(name);
    return target ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS open_key(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                  RegistryCall& call) {
    if (!KeyHandle || !ObjectAttributes)
        return STATUS_INVALID_PARAMETER;
    call.attributes = ObjectAttributes->Attributes;
    if (ObjectAttributes->Length != sizeof(OBJECT_ATTRIBUTES))
        return STATUS_INVALID_PARAMETER;
    NTSTATUS status = read_name(ObjectAttributes->ObjectName, call.name);
    if (!NT_SUCCESS(status))
        return status;
    // The host registry has no global namespace, so no absolute name exists.
    if (!ObjectAttributes->RootDirectory)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    std::shared_ptr<RegistryKey> root;
    status = reference_key(ObjectAttributes->RootDirectory, root);
    if (!NT_SUCCESS(status))
        return status;
    call.key = root->path();
    std::shared_ptr<RegistryKey> target;
    status = find_target(root, call.name, target);
    if (!NT_SUCCESS(status))
        return status;
    *KeyHandle = open_key_handle(std::move(target), DesiredAccess, ObjectAttributes->Attributes);
    return STATUS_SUCCESS;
}

} // namespace

extern "C" NTSTATUS NTAPI ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess,
                                    POBJECT_ATTRIBUTES ObjectAttributes) {
    require_pageable_irql("ZwOpenKey");
    RegistryCall call{.call = "ZwOpenKey", .access = DesiredAccess};
    call.status = open_key(KeyHandle, DesiredAccess, ObjectAttributes, call);
    return log_call(std::move(call));
}
