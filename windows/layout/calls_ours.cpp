// The call check's side of our declarations: one reference per platform
// call of layout_calls.h, under the symbol our declaration gives it.
// Compiled to an object only, never linked.
#include "platform/include/stream_class.h"

#define LAYOUT_CALL(Name) extern "C" void* const LayoutCall_##Name = (void*)&Name;
#include "windows/layout/layout_calls.h"
