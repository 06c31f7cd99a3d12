// Counted-string calls of the host kernel (RtlInitAnsiString,
// RtlAnsiStringToUnicodeString, RtlFreeUnicodeString). Converted buffers come
// from the pool, charged to the image that asked, so a name a driver forgets
// to free shows up in its unload report.
#pragma once

#include "platform/include/nt_kernel.h"

// The source string is too long to convert (more than 32767 characters).
#define HK_STATUS_INVALID_PARAMETER_2 ((NTSTATUS)0xC00000F0L)

namespace hk {

// Pool tag of converted string buffers ("Strg").
inline constexpr ULONG kStringTag = NT_MAKE_TAG('S', 't', 'r', 'g');

// The longest ANSI string RtlAnsiStringToUnicodeString converts.
inline constexpr USHORT kMaxUnicodeChars = 32767;

} // namespace hk
