#include "tests/shared/fake_capture_driver.h"

#include "platform/kernel/io/io_manager.h"

namespace fake {
namespace {

CaptureDriver* g_instance = nullptr;

bool same_guid(const GUID& a, const GUID& b) {
    return RtlEqualMemory(&a, &b, sizeof(GUID));
}

void fill_record(PIO_STACK_LOCATION at) {
    const GUID& type = *at->Parameters.QueryInterface.InterfaceType;
    if (same_guid(type, GUID_I2C_INTERFACE))
        *reinterpret_cast<PI2CInterfaceRecord>(at->Parameters.QueryInterface.Interface) =
            i2c_interface();
    else
        *reinterpret_cast<PGPIOInterfaceRecord>(at->Parameters.QueryInterface.Interface) =
            gpio_interface();
}

} // namespace

CaptureDriver::CaptureDriver() {
    driver_ = hk::create_driver_object("fakecapture");
    driver_->MajorFunction[IRP_MJ_PNP] = dispatch_pnp;
    device_ = hk::create_device_object(driver_, 0, 1, "fakecapture-function");
    g_instance = this;
}

CaptureDriver::~CaptureDriver() {
    join_completers();
    g_instance = nullptr;
    hk::delete_device_object(device_);
    hk::delete_driver_object(driver_);
}

void CaptureDriver::join_completers() {
    for (auto& thread : completers_)
        thread->join();
    completers_.clear();
}

NTSTATUS NTAPI CaptureDriver::dispatch_pnp(PDEVICE_OBJECT, PIRP irp) {
    return g_instance->answer(irp);
}

NTSTATUS CaptureDriver::answer(PIRP irp) {
    PIO_STACK_LOCATION at = IoGetCurrentIrpStackLocation(irp);
    if (at->MinorFunction != IRP_MN_QUERY_INTERFACE) {
        NTSTATUS status = irp->IoStatus.Status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    bool i2c = same_guid(*at->Parameters.QueryInterface.InterfaceType, GUID_I2C_INTERFACE);
    (i2c ? i2c_queries : gpio_queries)++;

    switch (i2c ? i2c_answer : gpio_answer) {
    case QueryAnswer::Sync:
        fill_record(at);
        irp->IoStatus.Status = STATUS_SUCCESS;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_SUCCESS;
    case QueryAnswer::NotAnswered: {
        NTSTATUS status = irp->IoStatus.Status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    case QueryAnswer::Pending: {
        IoMarkIrpPending(irp);
        hk::VirtualTime delay = pending_delay;
        completers_.push_back(std::make_unique<hk::SimThread>("capture-completer", [irp, delay] {
            LARGE_INTEGER interval;
            interval.QuadPart = -delay;
            KeDelayExecutionThread(KernelMode, FALSE, &interval);
            fill_record(IoGetCurrentIrpStackLocation(irp));
            irp->IoStatus.Status = STATUS_SUCCESS;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
        }));
        return STATUS_PENDING;
    }
    }
    return STATUS_NOT_SUPPORTED;
}

} // namespace fake
