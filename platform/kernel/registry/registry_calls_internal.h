// What the registry calls share among themselves: the kernel object behind a
// key handle, the call log, and the checks every call starts with.
#pragma once

#include "platform/kernel/registry/registry_calls.h"

#include <string_view>

namespace hk::regcalls {

class KeyObject final : public KernelObject {
  public:
    KeyObject(std::shared_ptr<RegistryKey> key, ACCESS_MASK access, ULONG attributes)
        : info{std::move(key), access, attributes} {}
    const char* kind() const override { return "Key"; }
    KeyHandleInfo info;
};

// Stops the run when the caller is at DISPATCH_LEVEL or above: the registry
// lives in paged memory.
void require_pageable_irql(std::string_view call);

// The key behind a handle: STATUS_INVALID_HANDLE when the handle is not open,
// STATUS_OBJECT_TYPE_MISMATCH when it is not a key, STATUS_KEY_DELETED when
// its key has been deleted.
NTSTATUS reference_key(HANDLE handle, std::shared_ptr<RegistryKey>& key);

// The name of a counted string as UTF-8; a null string is the empty name.
// STATUS_INVALID_PARAMETER for a malformed record, STATUS_OBJECT_NAME_INVALID
// for text that is not valid UTF-16.
NTSTATUS read_name(const UNICODE_STRING* name, std::string& utf8);

HANDLE open_key_handle(std::shared_ptr<RegistryKey> key, ACCESS_MASK access, ULONG attributes);

// Appends to the call log and returns the status, so a call can end with
// `return log_call(...)`.
NTSTATUS log_call(RegistryCall call);

} // namespace hk::regcalls
