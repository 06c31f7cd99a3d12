// The parallel mode: simulated threads run truly at once (for stress and
// ThreadSanitizer) while time stays virtual: the clock moves only when no
// thread is running, so the virtual outcome does not depend on the interleaving.
#include "tests/kernel_sched/kernel_fixture.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kernel_test {
namespace {

constexpr int kThreads = 12;
constexpr int kRounds = 200;

class Parallel : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
    }
    void TearDown() override { hk::reset(); }

    template <typename Body>
    static void run_threads(int count, Body body) {
        std::vector<std::unique_ptr<hk::SimThread>> threads;
        for (int i = 0; i < count; ++i)
            threads.push_back(
                std::make_unique<hk::SimThread>("worker " + std::to_string(i), [=] { body(i); }));
        for (auto& thread : threads)
            thread->join();
    }
};

TEST_F(Parallel, AFastMutexSerializesManyThreadsAndBusTimeAddsUp) {
    FAST_MUTEX bus;
    ExInitializeFastMutex(&bus);
    long transfers = 0; // guarded by the mutex only
    run_threads(kThreads, [&](int) {
        for (int round = 0; round < kRounds; ++round) {
            ExAcquireFastMutex(&bus);
            ++transfers;
            hk::spend_time(10 * hk::kMicrosecond);
            ExReleaseFastMutex(&bus);
        }
    });
    EXPECT_EQ(transfers, long(kThreads) * kRounds);
    // Only the holder's bus time can be due while the others wait on the mutex,
    // so the clock advanced by exactly the sum of all bus time.
    EXPECT_EQ(hk::now(), hk::VirtualTime(kThreads) * kRounds * 10 * hk::kMicrosecond);
    EXPECT_EQ(bus.Count, 1);
}

TEST_F(Parallel, ASpinLockGuardsAQueueAcrossThreads) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    long appended = 0; // guarded by the spin lock only
    run_threads(kThreads, [&](int) {
        for (int round = 0; round < kRounds; ++round) {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            ++appended;
            KeReleaseSpinLock(&lock, old);
            if (round % 16 == 0)
                hk::spend_time(hk::kMicrosecond);
        }
    });
    EXPECT_EQ(appended, long(kThreads) * kRounds);
    EXPECT_EQ(lock, 0u);
}

TEST_F(Parallel, SynchronizationEventsPassATokenAroundARing) {
    constexpr int kRing = 8;
    constexpr int kLaps = 50;
    KEVENT turn[kRing];
    for (auto& event : turn)
        KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    int passes = 0; // handed on with the token
    run_threads(kRing, [&](int me) {
        for (int lap = 0; lap < kLaps; ++lap) {
            if (me != 0 || lap != 0)
                KeWaitForSingleObject(&turn[me], Executive, KernelMode, FALSE, nullptr);
            ++passes;
            hk::spend_time(hk::kMillisecond);
            KeSetEvent(&turn[(me + 1) % kRing], 0, FALSE);
        }
    });
    EXPECT_EQ(passes, kRing * kLaps);
    EXPECT_EQ(hk::now(), hk::VirtualTime(kRing) * kLaps * hk::kMillisecond);
}

TEST_F(Parallel, DelaysOfDifferentLengthsEndAtTheLongest) {
    std::atomic<int> woke{0};
    run_threads(kThreads, [&](int i) {
        for (int round = 0; round < 20; ++round) {
            LARGE_INTEGER interval;
            interval.QuadPart = -(i + 1) * hk::kMillisecond;
            KeDelayExecutionThread(KernelMode, FALSE, &interval);
            woke.fetch_add(1);
        }
    });
    EXPECT_EQ(woke.load(), kThreads * 20);
    EXPECT_EQ(now_ms(), 20 * kThreads);
}

TEST_F(Parallel, SystemThreadsStartAndStopWhileOthersRun) {
    struct Shared {
        KEVENT done;
        std::atomic<int> ended{0};
    } shared;
    KeInitializeEvent(&shared.done, NotificationEvent, FALSE);
    auto routine = [](PVOID context) NTAPI {
        auto* s = static_cast<Shared*>(context);
        hk::spend_time(hk::kMillisecond);
        if (s->ended.fetch_add(1) + 1 == kThreads)
            KeSetEvent(&s->done, 0, FALSE);
        PsTerminateSystemThread(STATUS_SUCCESS);
    };
    for (int i = 0; i < kThreads; ++i) {
        HANDLE handle;
        ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                       routine, &shared),
                  STATUS_SUCCESS);
        ZwClose(handle);
    }
    EXPECT_EQ(KeWaitForSingleObject(&shared.done, Executive, KernelMode, FALSE, nullptr),
              STATUS_SUCCESS);
    while (hk::live_thread_count() > 1)
        hk::spend_time(hk::kMicrosecond);
    EXPECT_EQ(shared.ended.load(), kThreads);
    EXPECT_EQ(hk::open_handle_count(), 0u);
}

} // namespace
} // namespace kernel_test
