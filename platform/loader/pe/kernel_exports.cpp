// The host kernel's exports by name. Most are the host kernel's own calls,
// which carry the platform's convention already. The rest are given it here:
// the calls the host's images bind with the host's own convention (spin
// locks, fast mutexes, events and waits, a request's completion), what the
// platform exports under other names on x64 (the spin lock calls the images
// take instead of the inline IRQL ones), and the C library routines the
// kernel exports.
#include "platform/loader/pe/kernel_exports.h"

#include "platform/include/nt_kernel.h"
#include "platform/include/stream_class.h"
#include "platform/kernel/debug/debug_log.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

namespace ldr::pe {
namespace {

KIRQL NTAPI AcquireSpinLockRaiseToDpc(PKSPIN_LOCK SpinLock) {
    return KfAcquireSpinLock(SpinLock);
}

VOID NTAPI ReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    KfReleaseSpinLock(SpinLock, NewIrql);
}

KIRQL FASTCALL AcquireSpinLock(PKSPIN_LOCK SpinLock) {
    return KfAcquireSpinLock(SpinLock);
}

VOID FASTCALL ReleaseSpinLockToLevel(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    KfReleaseSpinLock(SpinLock, NewIrql);
}

VOID NTAPI InitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
    KeInitializeEvent(Event, Type, State);
}

LONG NTAPI SetEvent(PRKEVENT Event, KPRIORITY Increment, BOOLEAN Wait) {
    return KeSetEvent(Event, Increment, Wait);
}

NTSTATUS NTAPI WaitForSingleObject(PVOID Object, KWAIT_REASON WaitReason, KPROCESSOR_MODE WaitMode,
                                   BOOLEAN Alertable, PLARGE_INTEGER Timeout) {
    return KeWaitForSingleObject(Object, WaitReason, WaitMode, Alertable, Timeout);
}

VOID FASTCALL AcquireFastMutex(PFAST_MUTEX FastMutex) {
    ExAcquireFastMutex(FastMutex);
}

VOID FASTCALL ReleaseFastMutex(PFAST_MUTEX FastMutex) {
    ExReleaseFastMutex(FastMutex);
}

// The platform's variadic call: its arguments come in the platform's own list.
// Only a completion carries one (the request block); every other type is
// passed on without, for the class driver to serve or refuse.
VOID __cdecl DeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE Type,
                                PVOID HwDeviceExtension, ...) {
    if (Type != DeviceRequestComplete) {
        StreamClassDeviceNotification(Type, HwDeviceExtension);
        return;
    }
#if defined(__x86_64__)
    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, HwDeviceExtension);
    auto* srb = __builtin_va_arg(args, PHW_STREAM_REQUEST_BLOCK);
    __builtin_ms_va_end(args);
#else
    va_list args;
    va_start(args, HwDeviceExtension);
    auto* srb = va_arg(args, PHW_STREAM_REQUEST_BLOCK);
    va_end(args);
#endif
    StreamClassDeviceNotification(Type, HwDeviceExtension, srb);
}

PVOID NTAPI CopyMemory(PVOID destination, const VOID* source, SIZE_T length) {
    return std::memcpy(destination, source, length);
}

PVOID NTAPI MoveMemory(PVOID destination, const VOID* source, SIZE_T length) {
    return std::memmove(destination, source, length);
}

PVOID NTAPI FillMemory(PVOID destination, int value, SIZE_T length) {
    return std::memset(destination, value, length);
}

int NTAPI CompareMemory(const VOID* first, const VOID* second, SIZE_T length) {
    return std::memcmp(first, second, length);
}

struct Export {
    const char* module;
    const char* name;
    const void* address;
};

template <class F>
const void* code(F* function) {
    return reinterpret_cast<const void*>(function);
}

const Export kExports[] = {
    {"ntoskrnl.exe", "KeAcquireSpinLockRaiseToDpc", code(&AcquireSpinLockRaiseToDpc)},
    {"ntoskrnl.exe", "KeReleaseSpinLock", code(&ReleaseSpinLock)},
    {"ntoskrnl.exe", "KeInitializeEvent", code(&InitializeEvent)},
    {"ntoskrnl.exe", "KeSetEvent", code(&SetEvent)},
    {"ntoskrnl.exe", "KeClearEvent", code(&KeClearEvent)},
    {"ntoskrnl.exe", "KeReadStateEvent", code(&KeReadStateEvent)},
    {"ntoskrnl.exe", "KeWaitForSingleObject", code(&WaitForSingleObject)},
    {"ntoskrnl.exe", "KeDelayExecutionThread", code(&KeDelayExecutionThread)},
    {"ntoskrnl.exe", "ExAcquireFastMutex", code(&AcquireFastMutex)},
    {"ntoskrnl.exe", "ExReleaseFastMutex", code(&ReleaseFastMutex)},
    {"ntoskrnl.exe", "PsCreateSystemThread", code(&PsCreateSystemThread)},
    {"ntoskrnl.exe", "PsTerminateSystemThread", code(&PsTerminateSystemThread)},
    {"ntoskrnl.exe", "KeGetCurrentThread", code(&KeGetCurrentThread)},
    {"ntoskrnl.exe", "KeSetPriorityThread", code(&KeSetPriorityThread)},
    {"ntoskrnl.exe", "ZwClose", code(&ZwClose)},
    {"ntoskrnl.exe", "ObReferenceObjectByHandle", code(&ObReferenceObjectByHandle)},
    {"ntoskrnl.exe", "ObfDereferenceObject", code(&ObfDereferenceObject)},
    {"ntoskrnl.exe", "ExAllocatePoolWithTag", code(&ExAllocatePoolWithTag)},
    {"ntoskrnl.exe", "ExFreePool", code(&ExFreePool)},
    {"ntoskrnl.exe", "IoAllocateIrp", code(&IoAllocateIrp)},
    {"ntoskrnl.exe", "IoFreeIrp", code(&IoFreeIrp)},
    {"ntoskrnl.exe", "IofCallDriver", code(&IofCallDriver)},
    {"ntoskrnl.exe", "IofCompleteRequest", code(&IofCompleteRequest)},
    {"ntoskrnl.exe", "IoOpenDeviceRegistryKey", code(&IoOpenDeviceRegistryKey)},
    {"ntoskrnl.exe", "ZwOpenKey", code(&ZwOpenKey)},
    {"ntoskrnl.exe", "ZwQueryValueKey", code(&ZwQueryValueKey)},
    {"ntoskrnl.exe", "ZwSetValueKey", code(&ZwSetValueKey)},
    {"ntoskrnl.exe", "RtlInitAnsiString", code(&RtlInitAnsiString)},
    {"ntoskrnl.exe", "RtlAnsiStringToUnicodeString", code(&RtlAnsiStringToUnicodeString)},
    {"ntoskrnl.exe", "RtlFreeUnicodeString", code(&RtlFreeUnicodeString)},
    {"ntoskrnl.exe", "DbgPrint", code(&DbgPrint)},
    {"ntoskrnl.exe", "DbgBreakPoint", code(&DbgBreakPoint)},
    {"ntoskrnl.exe", "KdDebuggerEnabled", &KdDebuggerEnabled},
    {"ntoskrnl.exe", "memcpy", code(&CopyMemory)},
    {"ntoskrnl.exe", "memmove", code(&MoveMemory)},
    {"ntoskrnl.exe", "memset", code(&FillMemory)},
    {"ntoskrnl.exe", "memcmp", code(&CompareMemory)},
    // The 32-bit platform's HAL exports the IRQL and spin lock calls; an
    // image that imports them from the HAL gets the host kernel's own.
    {"HAL.dll", "KeGetCurrentIrql", code(&KeGetCurrentIrql)},
    {"HAL.dll", "KfRaiseIrql", code(&KfRaiseIrql)},
    {"HAL.dll", "KfLowerIrql", code(&KfLowerIrql)},
    {"HAL.dll", "KfAcquireSpinLock", code(&AcquireSpinLock)},
    {"HAL.dll", "KfReleaseSpinLock", code(&ReleaseSpinLockToLevel)},
    {"STREAM.SYS", "StreamClassRegisterAdapter", code(&StreamClassRegisterAdapter)},
    {"STREAM.SYS", "StreamClassDeviceNotification", code(&DeviceNotification)},
    {"STREAM.SYS", "StreamClassRegisterFilterWithNoKSPins",
     code(&StreamClassRegisterFilterWithNoKSPins)},
    {"STREAM.SYS", "StreamClassDebugAssert", code(&StreamClassDebugAssert)},
};

// Module names are file names: the platform compares them without case.
bool same_module(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const void* kernel_export(std::string_view module, std::string_view name) {
    for (const Export& e : kExports)
        if (same_module(module, e.module) && name == e.name)
            return e.address;
    return nullptr;
}

bool kernel_module(std::string_view module) {
    for (const Export& e : kExports)
        if (same_module(module, e.module))
            return true;
    return false;
}

} // namespace ldr::pe
