// IRPs: allocation with the stack locations after the IRP, forwarding down a
// device stack, and completion back up it through the completion routines.
// An IRP is "in a driver" while its current location is one of its stack
// locations; it is back with its sender when the completion has walked past
// the top location.
#include "platform/kernel/io/io_manager_irp.h"

#include "platform/kernel/io/io_manager_objects.h"
#include "platform/kernel/pool/pool.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace hk {
namespace {

constexpr SHORT kIrpType = 6;
// CurrentLocation is a CHAR and starts at StackSize + 1.
constexpr int kMaxStackSize = 126;

struct IrpRecord {
    bool sent = false;      // has been sent to a driver at least once
    bool completed = false; // completion has come back to the sender
};

struct IrpTable {
    std::mutex mutex;
    std::map<PIRP, IrpRecord> irps;
};

IrpTable& table() {
    static IrpTable* irps = new IrpTable();
    return *irps;
}

std::string pointer_text(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::string irp_text(PIRP irp) {
    return "IRP " + pointer_text(irp);
}

void check_irql(const char* call) {
    require_registered(call);
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL)
        bug_check(call, "called at IRQL " + std::to_string(irql) + ", above DISPATCH_LEVEL");
}

void check_live_irp(const char* call, PIRP irp) {
    if (irp == nullptr)
        bug_check(call, "null IRP");
    if (!pool_is_live(irp, AllocationKind::Irp))
        bug_check(call, irp_text(irp) + " is not a live IRP (freed, or not from IoAllocateIrp)");
}

PIO_STACK_LOCATION first_location(PIRP irp) {
    return reinterpret_cast<PIO_STACK_LOCATION>(irp + 1);
}

bool in_a_driver(PIRP irp) {
    return irp->CurrentLocation <= irp->StackCount;
}

// The devices the IRP is in, innermost first.
std::string devices_holding(PIRP irp) {
    std::string text;
    PIO_STACK_LOCATION top = first_location(irp) + irp->StackCount;
    for (PIO_STACK_LOCATION at = irp->Tail.Overlay.CurrentStackLocation; at < top; ++at) {
        if (at->DeviceObject == nullptr)
            continue;
        text += text.empty() ? "" : ", ";
        text += io_describe_device(at->DeviceObject);
    }
    return text.empty() ? "a driver" : text;
}

void update_record(PIRP irp, bool sent, bool completed) {
    IrpTable& irps = table();
    std::lock_guard lock(irps.mutex);
    IrpRecord& record = irps.irps[irp];
    record.sent = record.sent || sent;
    record.completed = completed;
}

IrpRecord record_of(PIRP irp) {
    IrpTable& irps = table();
    std::lock_guard lock(irps.mutex);
    auto found = irps.irps.find(irp);
    return found == irps.irps.end() ? IrpRecord{} : found->second;
}

bool routine_wanted(UCHAR control, PIRP irp) {
    NTSTATUS status = irp->IoStatus.Status;
    if (NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS))
        return true;
    if (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR))
        return true;
    return irp->Cancel && (control & SL_INVOKE_ON_CANCEL);
}

void check_completable(PIRP irp) {
    if (!in_a_driver(irp)) {
        IrpRecord record = record_of(irp);
        bug_check("IofCompleteRequest",
                  irp_text(irp) + (record.sent ? " completed twice: it is already back with its "
                                                 "sender"
                                               : " completed but never sent to a driver"));
    }
    if (irp->IoStatus.Status == STATUS_PENDING)
        bug_check("IofCompleteRequest",
                  irp_text(irp) + " completed with STATUS_PENDING, which is not a final status");
}

// The end of a completion that no routine stopped: the sender gets the status
// where it asked for it.
void finish_at_sender(PIRP irp) {
    update_record(irp, false, true);
    if (irp->UserIosb != nullptr)
        *irp->UserIosb = irp->IoStatus;
    if (irp->UserEvent != nullptr)
        KeSetEvent(irp->UserEvent, IO_NO_INCREMENT, FALSE);
}

} // namespace

bool io_device_holds_irp(PDEVICE_OBJECT device) {
    IrpTable& irps = table();
    std::lock_guard lock(irps.mutex);
    for (auto& [irp, record] : irps.irps) {
        if (!in_a_driver(irp))
            continue;
        PIO_STACK_LOCATION top = first_location(irp) + irp->StackCount;
        for (PIO_STACK_LOCATION at = irp->Tail.Overlay.CurrentStackLocation; at < top; ++at) {
            if (at->DeviceObject == device)
                return true;
        }
    }
    return false;
}

std::size_t live_irp_count() {
    IrpTable& irps = table();
    std::lock_guard lock(irps.mutex);
    return irps.irps.size();
}

bool irp_completed(PIRP irp) {
    return record_of(irp).completed;
}

void io_irps_reset() {
    IrpTable& irps = table();
    std::lock_guard lock(irps.mutex);
    irps.irps.clear();
}

} // namespace hk

using namespace hk;

extern "C" PIRP NTAPI IoAllocateIrp(CCHAR StackSize, BOOLEAN ChargeQuota) {
    require_registered("IoAllocateIrp");
    if (StackSize < 0 || StackSize > kMaxStackSize)
        bug_check("IoAllocateIrp", "stack size " + std::to_string(StackSize) + " out of range");
    std::size_t size =
        sizeof(IRP) + static_cast<std::size_t>(StackSize) * sizeof(IO_STACK_LOCATION);
    void* memory = pool_allocate_for("IoAllocateIrp", NonPagedPool, size, kIrpTag,
                                     AllocationKind::Irp, __builtin_return_address(0));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size);
    PIRP irp = static_cast<PIRP>(memory);
    irp->Type = kIrpType;
    irp->Size = static_cast<USHORT>(size);
    irp->StackCount = StackSize;
    irp->CurrentLocation = static_cast<CHAR>(StackSize + 1);
    irp->Tail.Overlay.CurrentStackLocation = first_location(irp) + StackSize;
    update_record(irp, false, false);
    return irp;
}

extern "C" VOID NTAPI IoFreeIrp(PIRP Irp) {
    check_irql("IoFreeIrp");
    if (Irp != nullptr && pool_is_live(Irp, AllocationKind::Irp)) {
        if (in_a_driver(Irp))
            bug_check("IoFreeIrp", irp_text(Irp) + " freed while still in " + devices_holding(Irp) +
                                       ": it was sent down and has not been completed back");
        IrpTable& irps = table();
        std::lock_guard lock(irps.mutex);
        irps.irps.erase(Irp);
    }
    // Frees, or stops the run for a second free, a null or a foreign pointer.
    pool_free_for("IoFreeIrp", Irp, AllocationKind::Irp, __builtin_return_address(0));
}

extern "C" NTSTATUS FASTCALL IofCallDriver(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
    check_irql("IofCallDriver");
    check_live_irp("IofCallDriver", Irp);
    if (!io_device_is_live(DeviceObject))
        bug_check("IofCallDriver", pointer_text(DeviceObject) + " is not a device object");
    if (Irp->CurrentLocation <= 1)
        bug_check("IofCallDriver", irp_text(Irp) + " has no stack location left for " +
                                       io_describe_device(DeviceObject) + " (stack count " +
                                       std::to_string(Irp->StackCount) + ")");
    Irp->CurrentLocation--;
    Irp->Tail.Overlay.CurrentStackLocation--;
    PIO_STACK_LOCATION location = Irp->Tail.Overlay.CurrentStackLocation;
    location->DeviceObject = DeviceObject;
    update_record(Irp, true, false);

    UCHAR major = location->MajorFunction;
    if (major > IRP_MJ_MAXIMUM_FUNCTION)
        bug_check("IofCallDriver", irp_text(Irp) + " has major function " + std::to_string(major) +
                                       ", beyond the last one");
    PDRIVER_DISPATCH dispatch = DeviceObject->DriverObject->MajorFunction[major];
    if (dispatch == nullptr)
        bug_check("IofCallDriver", io_describe_device(DeviceObject) +
                                       " has no dispatch routine for major function " +
                                       std::to_string(major));
    return dispatch(DeviceObject, Irp);
}

extern "C" VOID FASTCALL IofCompleteRequest(PIRP Irp, CCHAR PriorityBoost) {
    check_irql("IofCompleteRequest");
    check_live_irp("IofCompleteRequest", Irp);
    check_completable(Irp);
    for (;;) {
        // The completing driver's location holds the routine its caller set.
        PIO_STACK_LOCATION location = Irp->Tail.Overlay.CurrentStackLocation;
        Irp->PendingReturned = (location->Control & HK_SL_PENDING_RETURNED) ? TRUE : FALSE;
        PIO_COMPLETION_ROUTINE routine = location->CompletionRoutine;
        PVOID context = location->Context;
        UCHAR control = location->Control;

        Irp->CurrentLocation++;
        Irp->Tail.Overlay.CurrentStackLocation++;
        bool at_sender = !in_a_driver(Irp);
        PDEVICE_OBJECT caller_device =
            at_sender ? nullptr : Irp->Tail.Overlay.CurrentStackLocation->DeviceObject;

        if (routine != nullptr && routine_wanted(control, Irp)) {
            if (at_sender)
                update_record(Irp, false, true);
            // After this the IRP may belong to someone else, or be freed.
            if (routine(caller_device, Irp, context) == STATUS_MORE_PROCESSING_REQUIRED)
                return;
            if (!pool_is_live(Irp, AllocationKind::Irp))
                bug_check("IofCompleteRequest",
                          irp_text(Irp) + " was freed by its completion routine, which then did "
                                          "not return STATUS_MORE_PROCESSING_REQUIRED");
        } else if (Irp->PendingReturned && !at_sender) {
            // Without a routine to do it, the pending mark moves up to the caller.
            Irp->Tail.Overlay.CurrentStackLocation->Control |= HK_SL_PENDING_RETURNED;
        }
        if (at_sender)
            break;
    }
    finish_at_sender(Irp);
}
