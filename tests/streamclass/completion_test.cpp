// A request is finished only by StreamClassDeviceNotification: the sender
// waits in virtual time until then; finishing twice, finishing what was never
// sent, or leaving a request unfinished stops the run.
#include "tests/streamclass/class_driver_fixture.h"

#include "platform/streamclass/request_delivery.h"

#include <gmock/gmock.h>

#include <cstring>
#include <set>

namespace sctest {
namespace {

class CompletionTest : public ClassDriverTest {
  protected:
    // Makes SRB_CHANGE_POWER_STATE the request that is finished oddly.
    sc::Adapter& start_with(ULONG completion, ULONG delay_ms = 10) {
        return start({{"FixtureOddCommand", SRB_CHANGE_POWER_STATE},
                      {"FixtureCompletion", completion},
                      {"FixtureDelayMs", delay_ms}});
    }
};

TEST_F(CompletionTest, TheSenderWaitsUntilAnotherThreadFinishesTheRequest) {
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_FROM_THREAD, 250);
    const hk::VirtualTime sent = hk::now();
    sc::Reply reply = adapter.send(SRB_CHANGE_POWER_STATE);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(hk::now() - sent, 250 * hk::kMillisecond);
    EXPECT_EQ(reply.completed_at - sent, 250 * hk::kMillisecond);
    EXPECT_NE(reply.completed_by, "test") << "finished by the fixture's system thread";
    EXPECT_FALSE(reply.completed_by.empty());
    EXPECT_EQ(adapter.outstanding_requests(), 0u);
}

TEST_F(CompletionTest, ASubmittedRequestIsOutstandingUntilFinished) {
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_FROM_THREAD, 40);
    sc::Ticket ticket = adapter.submit(SRB_CHANGE_POWER_STATE, [](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.DeviceState = PowerDeviceD1;
    });
    EXPECT_FALSE(ticket.done());
    EXPECT_EQ(ticket.command(), SRB_CHANGE_POWER_STATE);
    EXPECT_EQ(adapter.outstanding_requests(), 1u);
    sc::Reply reply = ticket.wait();
    EXPECT_TRUE(ticket.done());
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, static_cast<ULONG>(PowerDeviceD1));
    EXPECT_EQ(hk::now(), 40 * hk::kMillisecond);
    EXPECT_EQ(adapter.outstanding_requests(), 0u);
}

// Many more requests than the class driver keeps recognisable, so that the
// later ones are sent in request blocks used before.
constexpr int kManyRequests = 3 * static_cast<int>(sc::detail::kRetiredRequestsKept);

TEST_F(CompletionTest, ARequestBlockUsedBeforeComesZeroFilledAgain) {
    sc::Adapter& adapter = start();
    std::set<const HW_STREAM_REQUEST_BLOCK*> blocks;
    for (int i = 0; i < kManyRequests; ++i) {
        HW_STREAM_REQUEST_BLOCK* sent = nullptr;
        const auto state = static_cast<DEVICE_POWER_STATE>(PowerDeviceD0 + i % 4);
        sc::Reply reply = adapter.send(SRB_CHANGE_POWER_STATE, [&](HW_STREAM_REQUEST_BLOCK& srb) {
            EXPECT_EQ(srb.Status, STATUS_SUCCESS);
            EXPECT_EQ(srb.ActualBytesTransferred, 0u);
            EXPECT_EQ(srb.CommandData.DeviceState, 0);
            srb.CommandData.DeviceState = state;
            sent = &srb;
        });
        ASSERT_EQ(reply.bytes, static_cast<ULONG>(state)) << "request " << i;
        // What a minidriver may leave behind in a finished request.
        std::memset(sent->SRBExtension, 0xA5, sizeof(ULONG));
        sent->Status = STATUS_UNSUCCESSFUL;
        blocks.insert(sent);
    }
    EXPECT_EQ(var<ULONG>("DirtyExtension"), 0u) << "extensions must come zero-filled";
    EXPECT_LT(blocks.size(), static_cast<std::size_t>(kManyRequests))
        << "finished requests' blocks are used again";
    EXPECT_EQ(adapter.outstanding_requests(), 0u);
}

TEST_F(CompletionTest, AHeldTicketKeepsItsOwnAnswerWhileOthersAreSent) {
    sc::Adapter& adapter = start();
    sc::Ticket held = adapter.submit(SRB_CHANGE_POWER_STATE, [](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.DeviceState = PowerDeviceD1;
    });
    EXPECT_EQ(held.wait().bytes, static_cast<ULONG>(PowerDeviceD1));
    for (int i = 0; i < kManyRequests; ++i)
        adapter.send(SRB_CHANGE_POWER_STATE, [](HW_STREAM_REQUEST_BLOCK& srb) {
            srb.CommandData.DeviceState = PowerDeviceD3;
        });
    EXPECT_TRUE(held.done());
    EXPECT_EQ(held.command(), SRB_CHANGE_POWER_STATE);
    EXPECT_EQ(held.wait().bytes, static_cast<ULONG>(PowerDeviceD1));
}

// Requests finished on the sender's thread and requests finished later by
// another thread, in turn, in the same reused request records: each sender
// that has to wait waits the whole delay, even in a record whose earlier
// request woke a waiter, and one finished at once costs no virtual time.
TEST_F(CompletionTest, ReusedRecordsWaitAfreshForEveryLaterCompletion) {
    constexpr hk::VirtualTime kDelay = 5 * hk::kMillisecond;
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_FROM_THREAD, 5);
    std::set<const HW_STREAM_REQUEST_BLOCK*> blocks;
    for (int i = 0; i < kManyRequests; ++i) {
        const bool later = i % 3 != 0;
        const SRB_COMMAND command = later ? SRB_CHANGE_POWER_STATE : SRB_PAGING_OUT_DRIVER;
        const hk::VirtualTime sent = hk::now();
        sc::Reply reply = adapter.send(command, [&](HW_STREAM_REQUEST_BLOCK& srb) {
            srb.CommandData.DeviceState = PowerDeviceD2;
            blocks.insert(&srb);
        });
        if (later) {
            ASSERT_EQ(hk::now() - sent, kDelay) << "request " << i;
            ASSERT_EQ(reply.completed_at - sent, kDelay) << "request " << i;
            ASSERT_EQ(reply.status, STATUS_SUCCESS) << "request " << i;
            ASSERT_EQ(reply.bytes, static_cast<ULONG>(PowerDeviceD2)) << "request " << i;
            ASSERT_NE(reply.completed_by, "test") << "request " << i;
        } else {
            ASSERT_EQ(hk::now(), sent) << "request " << i;
            ASSERT_EQ(reply.status, STATUS_NOT_IMPLEMENTED) << "request " << i;
            ASSERT_EQ(reply.completed_by, "test") << "request " << i;
        }
    }
    EXPECT_LT(blocks.size(), static_cast<std::size_t>(kManyRequests))
        << "finished requests' blocks are used again";
    EXPECT_EQ(adapter.outstanding_requests(), 0u);
}

// A ticket waited for only after another thread finished it takes no wait.
TEST_F(CompletionTest, ATicketFinishedBeforeItsWaitAnswersAtOnce) {
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_FROM_THREAD, 30);
    sc::Ticket ticket = adapter.submit(SRB_CHANGE_POWER_STATE, [](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.DeviceState = PowerDeviceD3;
    });
    LARGE_INTEGER pause;
    pause.QuadPart = -50 * 10000LL; // 50 ms, relative
    KeDelayExecutionThread(KernelMode, FALSE, &pause);
    ASSERT_TRUE(ticket.done());
    const hk::VirtualTime asked = hk::now();
    sc::Reply reply = ticket.wait();
    EXPECT_EQ(hk::now(), asked);
    EXPECT_EQ(reply.completed_at, 30 * hk::kMillisecond);
    EXPECT_EQ(reply.bytes, static_cast<ULONG>(PowerDeviceD3));
}

using CompletionDeathTest = CompletionTest;

TEST_F(CompletionDeathTest, FinishingARequestTwiceStopsTheRun) {
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_TWICE);
    EXPECT_DEATH(adapter.send(SRB_CHANGE_POWER_STATE),
                 "BUG CHECK: StreamClassDeviceNotification.*SRB_CHANGE_POWER_STATE.*completed "
                 "twice");
}

TEST_F(CompletionDeathTest, FinishingAnOldRequestAgainStopsTheRun) {
    sc::Adapter& adapter = start();
    // The start-up requests are finished and retired; finishing the first of
    // them again is still recognised.
    HW_STREAM_REQUEST_BLOCK* first = nullptr;
    adapter.send(SRB_CHANGE_POWER_STATE, [&first](HW_STREAM_REQUEST_BLOCK& srb) { first = &srb; });
    EXPECT_DEATH(
        StreamClassDeviceNotification(DeviceRequestComplete, adapter.device_extension(), first),
        "completed twice");
}

TEST_F(CompletionDeathTest, FinishingARequestNeverSentStopsTheRun) {
    sc::Adapter& adapter = start();
    HW_STREAM_REQUEST_BLOCK stranger{};
    EXPECT_DEATH(
        StreamClassDeviceNotification(DeviceRequestComplete, adapter.device_extension(), &stranger),
        "which the class driver did not send");
}

TEST_F(CompletionDeathTest, WaitingForARequestNeverFinishedIsADeadlock) {
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_NEVER);
    EXPECT_DEATH(adapter.send(SRB_CHANGE_POWER_STATE), "BUG CHECK.*deadlock");
}

TEST_F(CompletionDeathTest, StoppingWithARequestUnfinishedStopsTheRun) {
    sc::Adapter& adapter = start_with(FIXTURE_COMPLETE_NEVER);
    HW_STREAM_REQUEST_BLOCK* left = nullptr;
    sc::Ticket ticket = adapter.submit(SRB_CHANGE_POWER_STATE,
                                       [&left](HW_STREAM_REQUEST_BLOCK& srb) { left = &srb; });
    EXPECT_FALSE(ticket.done());
    EXPECT_EQ(adapter.outstanding_requests(), 1u);
    EXPECT_DEATH(adapter.stop(),
                 "BUG CHECK: SRB_UNINITIALIZE_DEVICE.*'scfixture' stopped with requests still "
                 "unfinished:\n  SRB_CHANGE_POWER_STATE \\(0x108\\)");
    // Here the request is finished as the minidriver should have, so the
    // device can go away.
    StreamClassDeviceNotification(DeviceRequestComplete, adapter.device_extension(), left);
    EXPECT_EQ(ticket.wait().status, STATUS_SUCCESS);
    EXPECT_EQ(adapter.outstanding_requests(), 0u);
}

} // namespace
} // namespace sctest
