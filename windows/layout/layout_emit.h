// Turns each entry of layout_records.h into a line of the compiler's assembly
// output, "@layout <key> <value>", with the value computed by the compiler
// for the target being built. The translation unit is only compiled to
// assembly (-S), never assembled or linked; gen_layout_headers.py reads the
// lines back. This lets two translation units that cannot share a header
// (ours and the toolchain's declare the same names) be compared.
#pragma once

#define LAYOUT_EMIT(key, value)                                                                    \
    asm volatile(".ascii \"@layout " key " %c0\\n\"" : : "i"((long)(value)))

// The keys are the names layout_compare.cpp builds with LAYOUT_KEY_*.
#define LAYOUT_SIZE(Type) LAYOUT_EMIT("size_of_" #Type, sizeof(Type));
#define LAYOUT_FIELD(Type, Key, Designator)                                                        \
    LAYOUT_EMIT(#Type "_at_" #Key, offsetof(Type, Designator));
#define LAYOUT_VALUE(Name) LAYOUT_EMIT("value_of_" #Name, (Name));
