// The crossbar's own request queue: the class driver's synchronization is off,
// so requests arrive on several threads at once. The first caller to find the
// device idle processes every request appended meanwhile, in arrival order,
// and completes each once; the others only append and return.
#include "tests/xbar/xbar_fixture.h"

#include <algorithm>

namespace xbartest {
namespace {

void delay(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// A property request delivered without waiting, with buffers that live until
// it is finished.
template <class S>
struct QueuedProperty {
    S property{};
    S data{};
    STREAM_PROPERTY_DESCRIPTOR descriptor{};
    HW_STREAM_REQUEST_BLOCK* srb = nullptr;
    sc::Ticket ticket;

    void submit(sc::Adapter& adapter, ULONG id) {
        property.Property.Set = PROPSETID_VIDCAP_CROSSBAR;
        property.Property.Id = id;
        property.Property.Flags = KSPROPERTY_TYPE_GET;
        descriptor.Property = &property.Property;
        descriptor.PropertySetID = 0;
        descriptor.PropertyInfo = &data;
        descriptor.PropertyInputSize = sizeof(S);
        descriptor.PropertyOutputSize = sizeof(S);
        ticket = adapter.submit(SRB_GET_DEVICE_PROPERTY, [this](HW_STREAM_REQUEST_BLOCK& block) {
            block.CommandData.PropertyInfo = &descriptor;
            srb = &block;
        });
    }
};

class XBarQueueTest : public XBarTest {
  protected:
    // A route set on a thread of its own that holds the device: the capture
    // driver answers its video command 10 ms later, from its own thread.
    void hold_the_device() {
        start();
        card_->set_answer(card::QueryKind::VideoCommand,
                          card::QueryAnswer{card::AnswerMode::Pending, 10 * hk::kMillisecond});
        clear_observations();
        holder_ = std::make_unique<hk::SimThread>("first caller",
                                                  [this] { holder_reply_ = set_route(2, 0); });
        delay(hk::kMillisecond);
        ASSERT_EQ(adapter_->outstanding_requests(), 1u) << "the route set is waiting";
    }

    // Where a message body first appears in the debugger's output.
    std::size_t position_of(const std::string& body) const {
        auto records = hk::debug_records(hk::DebugRecordKind::Print);
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].text == body)
                return i;
        ADD_FAILURE() << "never printed: " << body;
        return records.size();
    }

    std::unique_ptr<hk::SimThread> holder_;
    sc::Reply holder_reply_;
};

TEST_F(XBarQueueTest, ARequestArrivingDuringProcessingIsProcessedByTheDrainingCallerInOrder) {
    hold_the_device();
    QueuedProperty<KSPROPERTY_CROSSBAR_CAPS_S> caps;
    QueuedProperty<KSPROPERTY_CROSSBAR_ROUTE_S> route;
    caps.submit(*adapter_, KSPROPERTY_CROSSBAR_CAPS);
    route.submit(*adapter_, KSPROPERTY_CROSSBAR_ROUTE);
    // Both came back at once, queued behind the route set.
    EXPECT_FALSE(caps.ticket.done());
    EXPECT_FALSE(route.ticket.done());
    EXPECT_EQ(printed("morvid: AdapterReceivePacket(): SRB in progress\n"), 2u);
    EXPECT_EQ(printed("morvid: GetXBarCaps()\n"), 0u);

    holder_->join();
    sc::Reply caps_reply = caps.ticket.wait();
    sc::Reply route_reply = route.ticket.wait();
    EXPECT_EQ(holder_reply_.status, STATUS_SUCCESS);
    EXPECT_EQ(caps_reply.status, STATUS_SUCCESS);
    EXPECT_EQ(route_reply.status, STATUS_SUCCESS);
    for (const sc::Reply* reply : {&holder_reply_, &caps_reply, &route_reply}) {
        EXPECT_EQ(reply->completed_by, "first caller");
        EXPECT_GE(reply->completed_at, 10 * hk::kMillisecond);
    }
    EXPECT_EQ(caps.data.NumberOfInputs, 5u);
    // Processed after the route set, in arrival order: the route get sees it.
    EXPECT_EQ(route.data.IndexInputPin, 2u);
    EXPECT_LT(position_of("SetXBarRoute()\n"), position_of("GetXBarCaps()\n"));
    EXPECT_LT(position_of("GetXBarCaps()\n"), position_of("GetXBarRoute()\n"));
    EXPECT_EQ(adapter_->outstanding_requests(), 0u);
}

// Cancelling only marks it: the request is still processed in its turn, and
// its final status is the one its handler writes.
TEST_F(XBarQueueTest, ACancelledQueuedRequestIsStillProcessed) {
    hold_the_device();
    QueuedProperty<KSPROPERTY_CROSSBAR_CAPS_S> caps;
    caps.submit(*adapter_, KSPROPERTY_CROSSBAR_CAPS);
    ASSERT_NE(caps.srb, nullptr);
    adapter_->registration().HwCancelPacket(caps.srb);
    EXPECT_EQ(caps.srb->Status, STATUS_CANCELLED);
    EXPECT_FALSE(caps.ticket.done()) << "cancelling completes nothing";
    EXPECT_EQ(printed("morvid: AdapterCancelPacket()\n"), 1u);

    holder_->join();
    sc::Reply reply = caps.ticket.wait();
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.completed_by, "first caller");
    EXPECT_EQ(caps.data.NumberOfInputs, 5u);
    auto asserts = hk::debug_records(hk::DebugRecordKind::Assert);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].text, "pSrb->Status != STATUS_CANCELLED");
    EXPECT_EQ(asserts[0].file, "xbar/xbar");
}

TEST_F(XBarQueueTest, RequestsOnTheirOwnThreadsAreEachProcessedOnce) {
    start();
    card_->set_answer(card::QueryKind::VideoCommand,
                      card::QueryAnswer{card::AnswerMode::Pending, 2 * hk::kMillisecond});
    clear_observations();
    std::vector<sc::Reply> replies(6);
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        threads.push_back(
            std::make_unique<hk::SimThread>("caller " + std::to_string(i), [this, i, &replies] {
                replies[i] = set_route(static_cast<ULONG>(i % 3), 0);
            }));
    }
    for (auto& thread : threads)
        thread->join();
    for (const sc::Reply& reply : replies)
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(video_commands().size(), replies.size());
    EXPECT_EQ(printed("morvid: SetXBarRoute()\n"), replies.size());
    EXPECT_EQ(adapter_->outstanding_requests(), 0u);
}

TEST_F(XBarQueueTest, TheTimeoutCallbackOnlySetsSuccess) {
    start();
    clear_observations();
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Status = STATUS_PENDING;
    adapter_->registration().HwRequestTimeoutHandler(&srb);
    EXPECT_EQ(srb.Status, STATUS_SUCCESS);
    adapter_->registration().HwCancelPacket(&srb);
    EXPECT_EQ(srb.Status, STATUS_CANCELLED);
    EXPECT_EQ(log(), "morvid: AdapterTimeoutPacket()\nmorvid: AdapterCancelPacket()\n");
    EXPECT_EQ(adapter_->outstanding_requests(), 0u);
}

} // namespace
} // namespace xbartest
