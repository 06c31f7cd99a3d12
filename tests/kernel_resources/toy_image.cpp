// A minimal driver image for the attribution tests: each entry makes one
// kernel call from this image's code.
#include "platform/include/nt_kernel.h"

extern "C" PVOID ToyAllocate(POOL_TYPE type, SIZE_T size, ULONG tag) {
    return ExAllocatePoolWithTag(type, size, tag);
}

extern "C" VOID ToyFree(PVOID block) {
    ExFreePool(block);
}

extern "C" VOID ToyPrint(PCSTR text) {
    DbgPrint("%s", text);
}

extern "C" NTSTATUS ToyPrepareName(PUNICODE_STRING name, PCSZ text) {
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, text);
    return RtlAnsiStringToUnicodeString(name, &ansi, TRUE);
}

extern "C" PIRP ToyAllocateIrp(CCHAR stack_size) {
    return IoAllocateIrp(stack_size, FALSE);
}
