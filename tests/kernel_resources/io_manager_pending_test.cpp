// The query-interface round trip the bus-access library makes, against a lower
// driver that answers STATUS_PENDING and completes from another simulated
// thread some virtual time later.
#include "io_fixture.h"

namespace {

using IoPendingTest = IoFixture<KernelTest>;

void delay_ms(LONGLONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -ms * 10'000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

TEST_F(IoPendingTest, SenderWaitsForACompletionFromAnotherThread) {
    lower_.answer = toy::Answer::Pend;
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    completion_.event = &event;
    PIRP irp = query_irp();

    // The card's answer comes 5 ms later from a thread of its own.
    hk::VirtualTime completed_at = -1;
    hk::SimThread answer("answer", [&] {
        delay_ms(5);
        completed_at = hk::now();
        lower_.complete_pending();
    });

    NTSTATUS status = IoCallDriver(device_, irp);
    ASSERT_EQ(status, STATUS_PENDING);
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);

    EXPECT_EQ(hk::now(), 5 * hk::kMillisecond);
    EXPECT_EQ(completed_at, 5 * hk::kMillisecond);
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_TRUE(completion_.pending_returned);
    EXPECT_EQ(completion_.status, STATUS_SUCCESS);
    EXPECT_TRUE(hk::irp_completed(irp)) << "kept for the sender by STATUS_MORE_PROCESSING_REQUIRED";
    answer.join();
    IoFreeIrp(irp);
    EXPECT_EQ(hk::live_irp_count(), 0u);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

} // namespace
