// The query-interface round trip shared by the I2C and GPIO interface requests.
#pragma once

#include "platform/include/nt_kernel.h"

typedef struct _BUS_QUERY_MESSAGES {
    PCSTR NoIrp;
    PCSTR NoNextStack;
} BUS_QUERY_MESSAGES;

// Sends IRP_MN_QUERY_INTERFACE for InterfaceType down to Device, asking it to
// fill Record (InterfaceSize bytes), and waits for the answer without time-out.
// FALSE when no request could be built; the caller then judges the record.
BOOLEAN QueryBusInterface(PDEVICE_OBJECT Device, const GUID* InterfaceType, PINTERFACE Record,
                          USHORT InterfaceSize, PIO_COMPLETION_ROUTINE CompletionRoutine,
                          const BUS_QUERY_MESSAGES* Messages);

// The body both completion routines share: signal the waiting sender and keep
// the IRP, which its sender frees.
NTSTATUS SignalQueryCompletion(PVOID Context);
