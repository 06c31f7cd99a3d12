/* Sizes, offsets and values of the records in layout_records.h as the
 * toolchain's own headers give them for the target: mingw-w64's ddk/ntddk.h
 * (with ddk/wdm.h), ks.h, ksmedia.h and ddk/strmini.h. The headers are C
 * headers for kernel code, so this unit is C. Only this translation unit
 * sees them; nothing of them reaches a driver. strmini.h includes "ntddk.h"
 * by its bare name, so ddk/ is on the include path. */
#include <stddef.h>

#include <ntddk.h>

/* The toolchain's ksmedia.h uses user-mode names (FLOAT, BYTE, DWORD, RECT,
 * TCHAR) that its kernel headers do not declare. */
#include <windef.h>
typedef CHAR TCHAR;

#include <ks.h>
#include <ksmedia.h>

#include <strmini.h>

#include "windows/layout/layout_emit.h"

void LayoutOfToolchainDeclarations(void) {
#include "windows/layout/layout_records.h"
}
