// Fast mutexes: APC_LEVEL while held, the saved level restored, waiters served
// in arrival order, contention counted, and the demodulator's delay pattern
// (lower to PASSIVE_LEVEL for a wait while the mutex is held) being legal.
#include "tests/kernel_sched/kernel_fixture.h"

#include <string>
#include <vector>

namespace kernel_test {
namespace {

class FastMutexes : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        ExInitializeFastMutex(&mutex_);
    }
    FAST_MUTEX mutex_;
};

TEST_F(FastMutexes, InitializationIsFieldWise) {
    EXPECT_EQ(mutex_.Count, 1);
    EXPECT_EQ(mutex_.Owner, nullptr);
    EXPECT_EQ(mutex_.Contention, 0u);
    EXPECT_EQ(mutex_.Event.Header.Type, SynchronizationEvent);
    EXPECT_EQ(KeReadStateEvent(&mutex_.Event), 0);
}

TEST_F(FastMutexes, HeldAtApcLevelAndTheSavedLevelIsRestored) {
    for (KIRQL start : {KIRQL(PASSIVE_LEVEL), KIRQL(APC_LEVEL)}) {
        KIRQL before = PASSIVE_LEVEL;
        if (start == APC_LEVEL)
            KeRaiseIrql(APC_LEVEL, &before);
        ExAcquireFastMutex(&mutex_);
        EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
        EXPECT_EQ(mutex_.Count, 0);
        EXPECT_EQ(mutex_.Owner, static_cast<PVOID>(KeGetCurrentThread()));
        ExReleaseFastMutex(&mutex_);
        EXPECT_EQ(KeGetCurrentIrql(), start);
        EXPECT_EQ(mutex_.Count, 1);
        EXPECT_EQ(mutex_.Owner, nullptr);
        if (start == APC_LEVEL)
            KeLowerIrql(before);
    }
}

TEST_F(FastMutexes, ADriverMayInitializeTheMutexFieldByField) {
    FAST_MUTEX own;
    own.Count = 1;
    own.Owner = nullptr;
    own.Contention = 0;
    KeInitializeEvent(&own.Event, SynchronizationEvent, FALSE);
    ExAcquireFastMutex(&own);
    ExReleaseFastMutex(&own);
    EXPECT_EQ(own.Count, 1);
}

TEST_F(FastMutexes, WaitersGetTheMutexInArrivalOrder) {
    std::vector<std::string> order;
    auto contender = [&](std::string name) {
        return [&, name] {
            ExAcquireFastMutex(&mutex_);
            order.push_back(name + "@" + std::to_string(now_ms()));
            hk::spend_time(2 * hk::kMillisecond);
            ExReleaseFastMutex(&mutex_);
        };
    };
    ExAcquireFastMutex(&mutex_);
    hk::SimThread b("b", contender("b")), c("c", contender("c"));
    sleep_ms(0); // lets b and c block on the mutex, in that order
    sleep_ms(5);
    ExReleaseFastMutex(&mutex_);
    b.join();
    c.join();
    EXPECT_EQ(order, (std::vector<std::string>{"b@5", "c@7"}));
    EXPECT_EQ(mutex_.Contention, 2u);
    EXPECT_EQ(mutex_.Count, 1);
}

TEST_F(FastMutexes, LoweringToPassiveForADelayWhileHeldIsLegal) {
    // The demodulator library's delay: read the level, lower to PASSIVE_LEVEL,
    // wait, raise back to what was read.
    ExAcquireFastMutex(&mutex_);
    for (int i = 0; i < 3; ++i) {
        const KIRQL level = KeGetCurrentIrql();
        ASSERT_EQ(level, APC_LEVEL);
        KeLowerIrql(PASSIVE_LEVEL);
        sleep_ms(10);
        KIRQL old;
        KeRaiseIrql(level, &old);
        EXPECT_EQ(old, PASSIVE_LEVEL);
    }
    ExReleaseFastMutex(&mutex_);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_EQ(now_ms(), 30);
}

TEST_F(FastMutexes, NestedMutexesReleasedInnermostFirst) {
    FAST_MUTEX inner;
    ExInitializeFastMutex(&inner);
    ExAcquireFastMutex(&mutex_);
    ExAcquireFastMutex(&inner);
    ExReleaseFastMutex(&inner);
    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    ExReleaseFastMutex(&mutex_);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

} // namespace
} // namespace kernel_test
