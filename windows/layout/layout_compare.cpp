// The layout check proper: every entry of layout_records.h, as our
// declarations and as the toolchain's headers give it for this target, must
// agree, or this translation unit does not compile. The values come from
// the headers gen_layout_headers.py generates from layout_ours.cpp and
// layout_toolchain.cpp.
#include "layout_ours_values.h"
#include "layout_toolchain_values.h"

// A failed check names both numbers in the compiler's message.
template <long Ours, long Toolchain>
struct LayoutAgrees {
    static constexpr bool value = Ours == Toolchain;
};

#define LAYOUT_AGREE(key, what)                                                                    \
    static_assert(LayoutAgrees<LAYOUT_OURS_##key, LAYOUT_TOOLCHAIN_##key>::value,                  \
                  what " differs from the toolchain's");

#define LAYOUT_SIZE(Type) LAYOUT_AGREE(size_of_##Type, "sizeof(" #Type ")")
#define LAYOUT_FIELD(Type, Key, Designator)                                                        \
    LAYOUT_AGREE(Type##_at_##Key, "offsetof(" #Type ", " #Designator ")")
#define LAYOUT_VALUE(Name) LAYOUT_AGREE(value_of_##Name, #Name)

#include "windows/layout/layout_records.h"
