// The I/O manager's checks: each misuse of an IRP or an object stops the run
// with a message naming the call and what went wrong.
#include "io_fixture.h"

namespace {

class IoCheckTest : public IoFixture<KernelDeathTest> {};

NTSTATUS NTAPI free_and_continue(PDEVICE_OBJECT, PIRP irp, PVOID) {
    IoFreeIrp(irp);
    return STATUS_SUCCESS;
}

TEST_F(IoCheckTest, CompletingTwice) {
    PIRP irp = query_irp();
    IoCallDriver(device_, irp);
    EXPECT_DEATH(IoCompleteRequest(irp, IO_NO_INCREMENT),
                 "BUG CHECK: IofCompleteRequest on thread 'test': IRP .* completed twice");
}

TEST_F(IoCheckTest, CompletingAnIrpNeverSent) {
    PIRP irp = query_irp();
    EXPECT_DEATH(IoCompleteRequest(irp, IO_NO_INCREMENT),
                 "BUG CHECK: IofCompleteRequest.*completed but never sent to a driver");
}

TEST_F(IoCheckTest, CompletingWithStatusPending) {
    lower_.answer = toy::Answer::Pend;
    lower_.final_status = STATUS_PENDING;
    PIRP irp = query_irp();
    IoCallDriver(device_, irp);
    EXPECT_DEATH(lower_.complete_pending(),
                 "BUG CHECK: IofCompleteRequest.*completed with STATUS_PENDING");
}

TEST_F(IoCheckTest, FreeingWhileStillInADriver) {
    lower_.answer = toy::Answer::Pend;
    PIRP irp = query_irp();
    EXPECT_EQ(IoCallDriver(device_, irp), STATUS_PENDING);
    EXPECT_DEATH(IoFreeIrp(irp), "BUG CHECK: IoFreeIrp.*freed while still in device 'tuner' of "
                                 "driver 'sedrin': it was sent down and has not been completed");
}

TEST_F(IoCheckTest, FreeingTwice) {
    PIRP irp = query_irp();
    IoCallDriver(device_, irp);
    IoFreeIrp(irp);
    EXPECT_DEATH(IoFreeIrp(irp), "BUG CHECK: IoFreeIrp.*IRP .*tag 'Irp '.* freed twice");
}

TEST_F(IoCheckTest, FreeingAPoolBlockAsAnIrp) {
    void* block = ExAllocatePoolWithTag(NonPagedPool, sizeof(IRP), NT_MAKE_TAG('T', 'e', 's', 't'));
    EXPECT_DEATH(IoFreeIrp(static_cast<PIRP>(block)), "BUG CHECK: IoFreeIrp.*is not an IRP");
}

TEST_F(IoCheckTest, NoStackLocationLeft) {
    // A device whose driver passes everything on to "tuner", reached with an
    // IRP sized for "tuner" alone.
    PDRIVER_OBJECT forwarder = hk::create_driver_object("forwarder");
    forwarder->MajorFunction[IRP_MJ_PNP] = [](PDEVICE_OBJECT, PIRP irp) NTAPI -> NTSTATUS {
        return IoCallDriver(toy::lower->seen_device, irp);
    };
    PDEVICE_OBJECT upper = hk::create_device_object(forwarder, 0, 1, "upper");
    lower_.seen_device = device_;
    PIRP irp = query_irp();
    EXPECT_DEATH(IoCallDriver(upper, irp),
                 "BUG CHECK: IofCallDriver.*has no stack location left for device 'tuner' of "
                 "driver 'sedrin' \\(stack count 1\\)");
}

TEST_F(IoCheckTest, SendingToSomethingThatIsNotADevice) {
    PIRP irp = query_irp();
    DEVICE_OBJECT fake{};
    EXPECT_DEATH(IoCallDriver(&fake, irp), "BUG CHECK: IofCallDriver.*is not a device object");
}

TEST_F(IoCheckTest, SendingAFreedIrp) {
    PIRP irp = query_irp();
    IoFreeIrp(irp);
    EXPECT_DEATH(IoCallDriver(device_, irp), "BUG CHECK: IofCallDriver.*is not a live IRP");
}

TEST_F(IoCheckTest, RoutineThatFreesTheIrpMustStopTheCompletion) {
    PIRP irp = IoAllocateIrp(1, FALSE);
    toy::prepare_query(irp, &kToyInterface, &record_);
    IoSetCompletionRoutine(irp, free_and_continue, nullptr, TRUE, TRUE, TRUE);
    EXPECT_DEATH(IoCallDriver(device_, irp),
                 "BUG CHECK: IofCompleteRequest.*was freed by its completion routine, which then "
                 "did not return STATUS_MORE_PROCESSING_REQUIRED");
}

TEST_F(IoCheckTest, DeletingADeviceThatHoldsAnIrp) {
    lower_.answer = toy::Answer::Pend;
    IoCallDriver(device_, query_irp());
    EXPECT_DEATH(hk::delete_device_object(device_),
                 "BUG CHECK: delete_device_object.*device 'tuner' of driver 'sedrin' deleted "
                 "while an IRP is still in its driver");
}

TEST_F(IoCheckTest, DeletingADriverThatStillHasDevices) {
    EXPECT_DEATH(hk::delete_driver_object(driver_),
                 "BUG CHECK: delete_driver_object.*driver 'sedrin' deleted while it still has "
                 "device objects");
}

TEST_F(IoCheckTest, IrpCallsAboveDispatchLevel) {
    EXPECT_DEATH(
        {
            KfRaiseIrql(HIGH_LEVEL);
            IoAllocateIrp(1, FALSE);
        },
        "BUG CHECK: IoAllocateIrp.*IRQL 31, above DISPATCH_LEVEL");
}

} // namespace
