// The smallest driver image the image check accepts: registers with the
// stream class driver and nothing else. The self-test builds it wrong in one
// way at a time.
#include "platform/include/stream_class.h"

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
    HW_INITIALIZATION_DATA record;
    RtlZeroMemory(&record, sizeof(record));
    record.HwInitializationDataSize = sizeof(record);
    return StreamClassRegisterAdapter(DriverObject, RegistryPath, &record);
}

// Something else for an entry point to name wrongly.
extern "C" NTSTATUS NTAPI NotDriverEntry(PDRIVER_OBJECT DriverObject,
                                         PUNICODE_STRING RegistryPath) {
    return STATUS_UNSUCCESSFUL;
}
