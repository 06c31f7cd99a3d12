// IRP round trips through toy drivers: layout, forwarding, completion routines
// and their Control bits, pending marks, and the objects themselves.
#include "io_fixture.h"

namespace {

using IoTest = IoFixture<KernelTest>;

TEST_F(IoTest, NewIrpHasItsLocationsAfterItAndStartsAboveTheTop) {
    PIRP irp = IoAllocateIrp(3, FALSE);
    ASSERT_NE(irp, nullptr);
    auto* first = reinterpret_cast<PIO_STACK_LOCATION>(irp + 1);
    EXPECT_EQ(irp->StackCount, 3);
    EXPECT_EQ(irp->CurrentLocation, 4);
    EXPECT_EQ(IoGetCurrentIrpStackLocation(irp), first + 3);
    EXPECT_EQ(IoGetNextIrpStackLocation(irp), first + 2);
    EXPECT_EQ(irp->Size, sizeof(IRP) + 3 * sizeof(IO_STACK_LOCATION));
    EXPECT_EQ(hk::live_irp_count(), 1u);
    IoFreeIrp(irp);
    EXPECT_EQ(hk::live_irp_count(), 0u);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

TEST_F(IoTest, SynchronousAnswerCallsTheRoutineOnceAndLeavesTheIrpToTheSender) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    completion_.event = &event;
    PIRP irp = query_irp();

    NTSTATUS status = IoCallDriver(device_, irp);

    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(lower_.dispatched, 1);
    EXPECT_EQ(lower_.seen_device, device_);
    EXPECT_EQ(lower_.seen_location, 1);
    EXPECT_EQ(lower_.seen_stack.MajorFunction, IRP_MJ_PNP);
    EXPECT_EQ(lower_.seen_stack.MinorFunction, IRP_MN_QUERY_INTERFACE);
    EXPECT_EQ(lower_.seen_stack.DeviceObject, device_);
    EXPECT_EQ(lower_.seen_stack.Parameters.QueryInterface.Interface, &record_);
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_EQ(completion_.device, nullptr) << "the sender has no stack location of its own";
    EXPECT_EQ(completion_.status, STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&event), 1);
    EXPECT_TRUE(hk::irp_completed(irp));
    EXPECT_EQ(irp->CurrentLocation, 2);
    IoFreeIrp(irp);
    EXPECT_EQ(hk::live_irp_count(), 0u);
}

TEST_F(IoTest, LowerDriverThatPendsIsCompletedLaterAndThePendingMarkReachesTheSender) {
    lower_.answer = toy::Answer::Pend;
    PIRP irp = query_irp();

    EXPECT_EQ(IoCallDriver(device_, irp), STATUS_PENDING);
    EXPECT_EQ(completion_.calls, 0);
    EXPECT_FALSE(hk::irp_completed(irp));
    lower_.complete_pending();

    EXPECT_EQ(completion_.calls, 1);
    EXPECT_TRUE(completion_.pending_returned);
    EXPECT_TRUE(hk::irp_completed(irp));
    IoFreeIrp(irp);
}

// Each case: which Control bits the sender set, how the request ends, and
// whether its routine runs.
struct ControlCase {
    const char* name;
    BOOLEAN on_success, on_error, on_cancel;
    NTSTATUS final_status;
    bool cancelled;
    bool called;
};

TEST_F(IoTest, ControlBitsDecideWhetherTheRoutineRuns) {
    const ControlCase cases[] = {
        {"success wanted, success", TRUE, FALSE, FALSE, STATUS_SUCCESS, false, true},
        {"success wanted, error", TRUE, FALSE, FALSE, STATUS_NOT_SUPPORTED, false, false},
        {"error wanted, error", FALSE, TRUE, FALSE, STATUS_NOT_SUPPORTED, false, true},
        {"error wanted, success", FALSE, TRUE, FALSE, STATUS_SUCCESS, false, false},
        {"cancel wanted, cancelled", FALSE, FALSE, TRUE, STATUS_CANCELLED, true, true},
        {"cancel wanted, not cancelled", FALSE, FALSE, TRUE, STATUS_CANCELLED, false, false},
        {"all three, error", TRUE, TRUE, TRUE, STATUS_UNSUCCESSFUL, false, true},
    };
    for (const ControlCase& c : cases) {
        completion_ = toy::Completion{};
        lower_.final_status = c.final_status;
        PIRP irp = query_irp(c.on_success, c.on_error, c.on_cancel);
        irp->Cancel = c.cancelled ? TRUE : FALSE;
        EXPECT_EQ(IoCallDriver(device_, irp), c.final_status) << c.name;
        EXPECT_EQ(completion_.calls, c.called ? 1 : 0) << c.name;
        EXPECT_TRUE(hk::irp_completed(irp)) << c.name;
        EXPECT_EQ(irp->IoStatus.Status, c.final_status) << c.name;
        IoFreeIrp(irp);
    }
}

TEST_F(IoTest, CompletionWithoutARoutineReportsToTheSendersStatusBlockAndEvent) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb{};
    lower_.final_status = STATUS_NOT_SUPPORTED;
    PIRP irp = IoAllocateIrp(1, FALSE);
    toy::prepare_query(irp, &kToyInterface, &record_);
    irp->UserIosb = &iosb;
    irp->UserEvent = &event;

    EXPECT_EQ(IoCallDriver(device_, irp), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(iosb.Status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(KeReadStateEvent(&event), 1);
    EXPECT_TRUE(hk::irp_completed(irp));
    IoFreeIrp(irp);
}

TEST_F(IoTest, MajorFunctionTheDriverDoesNotHandleIsRefused) {
    PIRP irp = IoAllocateIrp(1, FALSE);
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    IoSetCompletionRoutine(irp, toy::record_completion, &completion_, TRUE, TRUE, TRUE);

    EXPECT_EQ(IoCallDriver(device_, irp), HK_STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_EQ(completion_.status, HK_STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(lower_.dispatched, 0);
    IoFreeIrp(irp);
}

// An upper filter over "tuner" that passes requests down with a routine of its own.
toy::Completion* filter_completion = nullptr;

NTSTATUS NTAPI filter_dispatch(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION mine = IoGetCurrentIrpStackLocation(irp);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    *next = *mine;
    IoSetCompletionRoutine(irp, toy::record_completion, filter_completion, TRUE, TRUE, TRUE);
    PDEVICE_OBJECT below = *static_cast<PDEVICE_OBJECT*>(device->DeviceExtension);
    return IoCallDriver(below, irp);
}

TEST_F(IoTest, CompletionWalksUpThroughEachDriverThatAskedInOrder) {
    PDRIVER_OBJECT filter_driver = hk::create_driver_object("filter");
    filter_driver->MajorFunction[IRP_MJ_PNP] = filter_dispatch;
    PDEVICE_OBJECT filter =
        hk::create_device_object(filter_driver, sizeof(PDEVICE_OBJECT), 1, "filter");
    *static_cast<PDEVICE_OBJECT*>(filter->DeviceExtension) = device_;
    hk::attach_device_object(filter, device_);
    EXPECT_EQ(filter->StackSize, 2);

    std::vector<int> order;
    toy::Completion filter_side;
    filter_side.result = STATUS_SUCCESS; // lets the completion go on up
    filter_side.order = &order;
    filter_side.id = 1;
    filter_completion = &filter_side;
    completion_.order = &order;
    completion_.id = 2;

    PIRP irp = IoAllocateIrp(filter->StackSize, FALSE);
    toy::prepare_query(irp, &kToyInterface, &record_);
    IoSetCompletionRoutine(irp, toy::record_completion, &completion_, TRUE, TRUE, TRUE);
    EXPECT_EQ(IoCallDriver(filter, irp), STATUS_SUCCESS);

    EXPECT_EQ(lower_.seen_location, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(filter_side.device, filter) << "a driver's routine gets its own device";
    EXPECT_EQ(completion_.device, nullptr);
    IoFreeIrp(irp);
    hk::delete_device_object(filter);
    hk::delete_driver_object(filter_driver);
}

TEST_F(IoTest, IrpAllocationFailureIsInjectable) {
    hk::inject_allocation_fault({.kind = hk::AllocationKind::Irp});
    EXPECT_EQ(IoAllocateIrp(1, FALSE), nullptr);
    PIRP irp = IoAllocateIrp(1, FALSE);
    EXPECT_NE(irp, nullptr);
    IoFreeIrp(irp);
    EXPECT_EQ(hk::injected_allocation_failures().size(), 1u);
    EXPECT_EQ(hk::injected_allocation_failures()[0].tag, hk::kIrpTag);
}

TEST_F(IoTest, DriverAndDeviceObjectsLookLikeThePlatformsAndUnlinkOnDelete) {
    EXPECT_EQ(
        std::u16string(driver_->DriverName.Buffer, driver_->DriverName.Length / sizeof(WCHAR)),
        u"\\Driver\\sedrin");
    EXPECT_EQ(hk::driver_name(driver_), "sedrin");
    EXPECT_EQ(driver_->DeviceObject, device_);
    EXPECT_EQ(device_->DriverObject, driver_);
    EXPECT_EQ(device_->StackSize, 1);
    EXPECT_EQ(hk::device_name(device_), "tuner");
    auto* extension = static_cast<unsigned char*>(device_->DeviceExtension);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(extension[i], 0) << "extensions start zero-filled";

    PDEVICE_OBJECT second = hk::create_device_object(driver_, 0, 0, "xbar");
    EXPECT_EQ(second->StackSize, 1) << "a device takes at least one location";
    EXPECT_EQ(second->DeviceExtension, nullptr);
    EXPECT_EQ(driver_->DeviceObject, second);
    EXPECT_EQ(second->NextDevice, device_);
    hk::delete_device_object(second);
    EXPECT_EQ(driver_->DeviceObject, device_);
    hk::delete_device_object(device_);
    EXPECT_EQ(driver_->DeviceObject, nullptr);
    hk::delete_driver_object(driver_);
}

} // namespace
