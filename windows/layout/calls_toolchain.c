/* The call check's side of the toolchain's headers (the same headers as
 * layout_toolchain.c): one reference per platform call of layout_calls.h,
 * under the symbol the toolchain's declaration gives it. Compiled to an
 * object only, never linked. */
#include <stddef.h>

#include <ntddk.h>

#include <windef.h>
typedef CHAR TCHAR;

#include <ks.h>
#include <strmini.h>

#define LAYOUT_CALL(Name) void* const LayoutCall_##Name = (void*)&Name;
#include "windows/layout/layout_calls.h"
