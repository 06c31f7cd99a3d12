// Host-side toy drivers for the I/O manager tests: a lower driver that
// completes at once or keeps the IRP pending, and a sender that sends the way
// the bus-access library sends its query-interface request.
#pragma once

#include "platform/kernel/io/io_manager.h"

#include <vector>

namespace toy {

// What the lower driver does with an IRP.
enum class Answer { CompleteAtOnce, Pend };

struct LowerDriver {
    Answer answer = Answer::CompleteAtOnce;
    NTSTATUS final_status = STATUS_SUCCESS;
    // What it saw at dispatch time.
    int dispatched = 0;
    PDEVICE_OBJECT seen_device = nullptr;
    CHAR seen_location = 0;
    IO_STACK_LOCATION seen_stack{};
    // IRPs it holds pending.
    std::vector<PIRP> pending;

    // Completes the oldest pending IRP with the final status.
    void complete_pending() {
        PIRP irp = pending.front();
        pending.erase(pending.begin());
        irp->IoStatus.Status = final_status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
};

// The one lower driver of a test (dispatch routines have no context).
inline LowerDriver* lower = nullptr;

inline NTSTATUS NTAPI lower_dispatch(PDEVICE_OBJECT device, PIRP irp) {
    LowerDriver& d = *lower;
    ++d.dispatched;
    d.seen_device = device;
    d.seen_location = irp->CurrentLocation;
    d.seen_stack = *IoGetCurrentIrpStackLocation(irp);
    if (d.answer == Answer::Pend) {
        IoMarkIrpPending(irp);
        d.pending.push_back(irp);
        return STATUS_PENDING;
    }
    irp->IoStatus.Status = d.final_status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return d.final_status;
}

// A completion routine's record of its calls.
struct Completion {
    int calls = 0;
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = 0;
    BOOLEAN pending_returned = FALSE;
    NTSTATUS result = STATUS_MORE_PROCESSING_REQUIRED;
    KEVENT* event = nullptr;
    std::vector<int>* order = nullptr; // appends `id` when called
    int id = 0;
};

inline NTSTATUS NTAPI record_completion(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
    Completion& c = *static_cast<Completion*>(context);
    ++c.calls;
    c.device = device;
    c.status = irp->IoStatus.Status;
    c.pending_returned = irp->PendingReturned;
    if (c.order != nullptr)
        c.order->push_back(c.id);
    if (c.event != nullptr)
        KeSetEvent(c.event, IO_NO_INCREMENT, FALSE);
    return c.result;
}

// Fills the next location as a query-interface request for `record`.
inline void prepare_query(PIRP irp, const GUID* type, PINTERFACE record) {
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = type;
    next->Parameters.QueryInterface.Size = 24;
    next->Parameters.QueryInterface.Version = 1;
    next->Parameters.QueryInterface.Interface = record;
    next->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
}

} // namespace toy
