// A capture-driver-like lower driver with one child device, "tuner".
#pragma once

#include "platform/kernel/io/io_manager.h"
#include "platform/kernel/pool/pool.h"

#include "kernel_fixture.h"
#include "toy_drivers.h"

inline constexpr GUID kToyInterface = {
    0x02295E86, 0xBB3F, 0x11D0, {0x80, 0xCE, 0x00, 0x20, 0xAF, 0xF7, 0x49, 0x1E}};

template <typename Base>
class IoFixture : public Base {
  protected:
    IoFixture() {
        toy::lower = &lower_;
        driver_ = hk::create_driver_object("sedrin");
        driver_->MajorFunction[IRP_MJ_PNP] = toy::lower_dispatch;
        device_ = hk::create_device_object(driver_, 16, 1, "tuner");
    }
    ~IoFixture() override { toy::lower = nullptr; }

    // An IRP for the device, set up as a query-interface request whose
    // completion routine records into `completion_`.
    PIRP query_irp(BOOLEAN success = TRUE, BOOLEAN error = TRUE, BOOLEAN cancel = TRUE) {
        PIRP irp = IoAllocateIrp(device_->StackSize, FALSE);
        toy::prepare_query(irp, &kToyInterface, &record_);
        IoSetCompletionRoutine(irp, toy::record_completion, &completion_, success, error, cancel);
        return irp;
    }

    toy::LowerDriver lower_;
    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT device_ = nullptr;
    INTERFACE record_{};
    toy::Completion completion_;
};
