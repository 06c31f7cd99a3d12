// A deadlock (every thread blocked, no wake-up due) stops the run with a report
// of each thread and what it waits on.
#include "tests/kernel_sched/kernel_fixture.h"

#include "platform/kernel/checks/lock_order.h"

namespace kernel_test {
namespace {

class Deadlock : public KernelDeathTest {};

TEST_F(Deadlock, AWaitThatNobodyCanEndIsReported) {
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    hk::name_lock(&never, "TrackingExitEvent");
    EXPECT_DEATH(KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, nullptr),
                 "BUG CHECK: KeWaitForSingleObject on thread 'main': deadlock: every thread is "
                 "blocked and no wake-up is due\n    thread 'main' \\(priority 8, PASSIVE_LEVEL\\) "
                 "waits in KeWaitForSingleObject on notification event 'TrackingExitEvent' "
                 "without time-out");
}

TEST_F(Deadlock, TwoThreadsTakingTwoMutexesInOppositeOrderAreReportedTogether) {
    FAST_MUTEX a, b;
    ExInitializeFastMutex(&a);
    ExInitializeFastMutex(&b);
    hk::name_lock(&a, "mutexA");
    hk::name_lock(&b, "mutexB");
    auto scenario = [&] {
        hk::SimThread other("other", [&] {
            ExAcquireFastMutex(&b);
            LARGE_INTEGER pause;
            pause.QuadPart = -hk::kMillisecond;
            KeDelayExecutionThread(KernelMode, FALSE, &pause);
            ExAcquireFastMutex(&a);
        });
        ExAcquireFastMutex(&a);
        LARGE_INTEGER pause;
        pause.QuadPart = -hk::kMillisecond;
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
        ExAcquireFastMutex(&b);
    };
    EXPECT_DEATH(scenario(),
                 "ExAcquireFastMutex on thread 'other': deadlock: every thread is blocked and no "
                 "wake-up is due\n"
                 "    thread 'main' \\(priority 8, APC_LEVEL\\) waits in ExAcquireFastMutex on "
                 "fast mutex 'mutexB' held by thread 'other'; it holds fast mutex 'mutexA'\n"
                 "    thread 'other' \\(priority 8, APC_LEVEL\\) waits in ExAcquireFastMutex on "
                 "fast mutex 'mutexA' held by thread 'main'; it holds fast mutex 'mutexB'");
}

TEST_F(Deadlock, AJoinOnAThreadThatWaitsForeverIsReported) {
    KEVENT never;
    KeInitializeEvent(&never, SynchronizationEvent, FALSE);
    auto scenario = [&] {
        hk::SimThread stuck(
            "stuck", [&] { KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, nullptr); });
        stuck.join();
    };
    EXPECT_DEATH(scenario(), "thread 'main' \\(priority 8, PASSIVE_LEVEL\\) waits in "
                             "hk::SimThread::join for thread 'stuck' to end\n"
                             "    thread 'stuck' .* on synchronization event at 0x");
}

} // namespace
} // namespace kernel_test
