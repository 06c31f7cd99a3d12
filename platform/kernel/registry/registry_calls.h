// The host side's view of the NT registry calls (IoOpenDeviceRegistryKey,
// ZwOpenKey, ZwQueryValueKey, ZwSetValueKey, declared in nt_kernel.h): what a
// key handle refers to, and a log of every call with its arguments and status,
// so tests can assert on how a driver used the registry.
//
// Behaviour of the calls, as the platform's:
// - ZwOpenKey opens relative to ObjectAttributes->RootDirectory (a key handle);
//   a name may span levels ("A\\B"), an empty or absent name opens the root key
//   again. The host registry has no global namespace: a null RootDirectory gives
//   STATUS_OBJECT_NAME_NOT_FOUND. Length must be sizeof(OBJECT_ATTRIBUTES).
// - Access is recorded with the handle but not held against kernel-mode
//   callers, so writing through a KEY_READ handle succeeds.
// - ZwQueryValueKey fills KeyValueBasicInformation, KeyValueFullInformation or
//   KeyValuePartialInformation. *ResultLength is always the record's full size.
//   A buffer shorter than the record's fixed part gives STATUS_BUFFER_TOO_SMALL
//   and nothing is written; one that holds the fixed part but not the whole
//   record gives STATUS_BUFFER_OVERFLOW with as much of the record as fits.
//   In the full record the data starts at DataOffset, the end of the name
//   rounded up to a multiple of 4 bytes.
// - TitleIndex is accepted and ignored; queries report 0.
// - Handles are closed with ZwClose.
// - The registry is pageable: a call at DISPATCH_LEVEL or above stops the run.
#pragma once

#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/registry_tree.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hk {

// The platform's layouts of the two other query records (the full one is in
// nt_kernel.h).
struct KEY_VALUE_BASIC_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG NameLength;
    WCHAR Name[1];
};
struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};

inline constexpr NTSTATUS kStatusObjectTypeMismatch = static_cast<NTSTATUS>(0xC0000024L);
inline constexpr NTSTATUS kStatusObjectPathSyntaxBad = static_cast<NTSTATUS>(0xC000003BL);
inline constexpr NTSTATUS kStatusInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010L);

struct KeyHandleInfo {
    std::shared_ptr<RegistryKey> key;
    ACCESS_MASK access = 0;
    ULONG attributes = 0;
};
// Empty when the handle is not an open key handle.
std::optional<KeyHandleInfo> key_handle_info(HANDLE handle);

// One registry call as the kernel saw it.
struct RegistryCall {
    // "IoOpenDeviceRegistryKey", "ZwOpenKey", "ZwQueryValueKey" or "ZwSetValueKey".
    std::string call{};
    // Path of the key acted on, from its tree's root ("0000\\DriverData"); empty if none.
    std::string key{};
    // Subkey or value name; for a refused device key, why.
    std::string name{};
    ACCESS_MASK access = 0; // desired access (opens)
    ULONG attributes = 0;   // object attributes (ZwOpenKey)
    // Key type (IoOpenDeviceRegistryKey), information class (query) or value type (set).
    ULONG kind = 0;
    ULONG length = 0; // buffer length (query) or data size (set)
    NTSTATUS status = STATUS_SUCCESS;
    VirtualTime time = 0;
    std::string thread{};
};
std::vector<RegistryCall> registry_calls();
void clear_registry_calls();

} // namespace hk
