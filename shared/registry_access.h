// Settings of a device live as values of the "DriverData" subkey of its driver
// key. These four calls are all either driver uses to reach them.
#pragma once

#include "platform/include/nt_kernel.h"

// Opens "DriverData" under the driver key of the device's real physical device
// object. The caller closes the handle with ZwClose. Null when there is none.
HANDLE OpenDriverKey(PDEVICE_OBJECT RealPhysicalDeviceObject);

// Builds the counted wide name of a value from an ANSI name, with the index
// appended in decimal unless it is -1. On success the caller frees the name
// with RtlFreeUnicodeString. A failure leaves the name empty (nothing to free)
// and must not be used: callers treat the value as missing.
NTSTATUS PrepareKeyName(PUNICODE_STRING KeyName, PCSTR Name, LONG Index);

// Copies the value's data into the caller's buffer when it fits; bytes beyond
// the data are left as they were. Fails with STATUS_BUFFER_TOO_SMALL, copying
// nothing, when the data is longer than the buffer. The value's type is not
// looked at.
NTSTATUS GetRegistryValue(HANDLE Key, PUNICODE_STRING Name, PVOID Buffer, ULONG BufferSize);

NTSTATUS SetRegistryValue(HANDLE Key, PUNICODE_STRING Name, ULONG Type, PVOID Data, ULONG DataSize);

// Maximum length of a name with its index, without the terminating zero.
#define REGISTRY_KEY_NAME_MAX_CHARS 79
