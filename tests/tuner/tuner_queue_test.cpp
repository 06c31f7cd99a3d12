// The tuner's own request queue: the class driver's synchronization is off, so
// requests arriving together meet in the driver, which processes them one at
// a time, in arrival order, on the thread that found the queue idle.
#include "tests/tuner/tuner_fixture.h"

#include <atomic>
#include <vector>

TEST_F(TunerTest, ARequestArrivingDuringAnotherIsCompletedAfterItByItsThread) {
    start(0);
    tuner_status_ = TUNER_LOCKED; // locks at the first poll, 1 ms after the write
    hk::clear_debug_log();

    sc::Reply first_reply;
    hk::SimThread first("first-caller", [&] { first_reply = set_frequency(61250000); });

    // Let the first request reach its lock wait, then deliver a second one.
    LARGE_INTEGER half_ms;
    half_ms.QuadPart = -5000;
    KeDelayExecutionThread(KernelMode, FALSE, &half_ms);
    sc::Ticket second = adapter_->submit(SRB_GET_DATA_INTERSECTION);
    EXPECT_FALSE(second.done()) << "queued behind the request in progress";
    sc::Reply second_reply = second.wait();
    first.join();

    EXPECT_EQ(first_reply.status, STATUS_SUCCESS);
    EXPECT_EQ(second_reply.status, STATUS_NOT_IMPLEMENTED);

    EXPECT_EQ(first_reply.completed_by, "first-caller");
    EXPECT_EQ(second_reply.completed_by, "first-caller")
        << "completed by the thread that held the queue, not by its own";
    EXPECT_GE(second_reply.completed_at, first_reply.completed_at);
    EXPECT_GE(second_reply.completed_at, 1 * hk::kMillisecond) << "after the lock wait";
    EXPECT_EQ(pll_writes().size(), 2u);
    EXPECT_EQ(adapter_->outstanding_requests(), 0u);
}

TEST_F(TunerTest, SecondAndThirdRequestsWaitInArrivalOrder) {
    start(0);
    tuner_status_ = 0x00; // the first request polls for 200 ms
    sc::Reply first_reply;
    hk::SimThread first("first-caller", [&] { first_reply = set_frequency(61250000); });
    LARGE_INTEGER one_ms;
    one_ms.QuadPart = -10000;
    KeDelayExecutionThread(KernelMode, FALSE, &one_ms);

    // Two more arrive while it runs.
    sc::Ticket second = adapter_->submit(SRB_GET_DATA_INTERSECTION);
    sc::Ticket third = adapter_->submit(SRB_CHANGE_POWER_STATE);
    sc::Reply third_reply = third.wait();
    sc::Reply second_reply = second.wait();
    first.join();

    EXPECT_EQ(second_reply.completed_by, "first-caller");
    EXPECT_EQ(third_reply.completed_by, "first-caller");
    EXPECT_GE(second_reply.completed_at, 200 * hk::kMillisecond);
    EXPECT_LE(second_reply.completed_at, third_reply.completed_at);
    EXPECT_EQ(third_reply.status, STATUS_SUCCESS);
}

TEST_F(TunerTest, ManyThreadsAtOnceEachGetTheirRequestCompletedOnce) {
    hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
    start(-1);
    tuner_status_ = TUNER_LOCKED;
    constexpr int kThreads = 4;
    constexpr int kRequests = 25;
    std::atomic<int> succeeded{0};
    {
        std::vector<std::unique_ptr<hk::SimThread>> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.push_back(std::make_unique<hk::SimThread>(
                "caller-" + std::to_string(t), [this, t, &succeeded] {
                    for (int i = 0; i < kRequests; ++i) {
                        ULONG hz = 55250000 + 6000000 * static_cast<ULONG>(t * kRequests + i);
                        if (set_frequency(hz).status == STATUS_SUCCESS)
                            ++succeeded;
                        KSPROPERTY_TUNER_MODE_S mode{};
                        if (get(KSPROPERTY_TUNER_MODE, mode).status == STATUS_SUCCESS &&
                            mode.Mode == KSPROPERTY_TUNER_MODE_TV)
                            ++succeeded;
                    }
                }));
        }
        for (auto& caller : callers)
            caller->join();
    }
    EXPECT_EQ(succeeded.load(), 2 * kThreads * kRequests);
    EXPECT_EQ(adapter_->outstanding_requests(), 0u);
    // Every request wrote its two PLL words whole: transfers never interleave.
    EXPECT_EQ(pll_writes().size(), static_cast<std::size_t>(2 * kThreads * kRequests));
    for (const std::string& write : pll_writes())
        EXPECT_EQ(write.size(), std::string("W C2 06 B0 CE A3").size());
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}
