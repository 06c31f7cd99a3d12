// Every check that stops a run, each shown firing with its message.
#include "tests/kernel_sched/kernel_fixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace kernel_test {
namespace {

struct Check {
    const char* name;
    std::function<void()> violation;
    const char* message; // regular expression
};

void raise_to(KIRQL level) {
    KIRQL old;
    KeRaiseIrql(level, &old);
}

void delay_ms(LONGLONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -ms * hk::kMillisecond;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

NTSTATUS wait_on(KEVENT* event, LONGLONG* timeout) {
    LARGE_INTEGER t;
    if (timeout != nullptr)
        t.QuadPart = *timeout;
    return KeWaitForSingleObject(event, Executive, KernelMode, FALSE,
                                 timeout != nullptr ? &t : nullptr);
}

} // namespace
} // namespace kernel_test

// Exported globals, so that the messages name them the way they name a driver
// image's variables.
FAST_MUTEX g_mutex;
FAST_MUTEX g_second;
KSPIN_LOCK g_spin;
KEVENT g_event;

namespace kernel_test {
namespace {

void fresh_objects() {
    ExInitializeFastMutex(&g_mutex);
    ExInitializeFastMutex(&g_second);
    KeInitializeSpinLock(&g_spin);
    KeInitializeEvent(&g_event, NotificationEvent, FALSE);
}

const Check kChecks[] = {
    {"SleepAboveApc",
     [] {
         raise_to(DISPATCH_LEVEL);
         delay_ms(1);
     },
     "BUG CHECK: KeDelayExecutionThread on thread 'main': sleeping at DISPATCH_LEVEL, above "
     "APC_LEVEL"},
    {"WaitWithTimeOutAboveApc",
     [] {
         KIRQL old;
         KeAcquireSpinLock(&g_spin, &old);
         LONGLONG timeout = -10 * hk::kMillisecond;
         wait_on(&g_event, &timeout);
     },
     "KeWaitForSingleObject on thread 'main': waiting with a time-out at DISPATCH_LEVEL, above "
     "APC_LEVEL"},
    {"WaitWithoutTimeOutAboveApc",
     [] {
         raise_to(DISPATCH_LEVEL);
         wait_on(&g_event, nullptr);
     },
     "KeWaitForSingleObject on thread 'main': waiting without time-out at DISPATCH_LEVEL, above "
     "APC_LEVEL"},
    {"PollAboveDispatch",
     [] {
         raise_to(HIGH_LEVEL);
         LONGLONG zero = 0;
         wait_on(&g_event, &zero);
     },
     "KeWaitForSingleObject on thread 'main': polling at HIGH_LEVEL, above DISPATCH_LEVEL"},
    {"BusTimeAboveApc",
     [] {
         raise_to(DISPATCH_LEVEL);
         hk::spend_time(hk::kMillisecond);
     },
     "hk::spend_time on thread 'main': taking bus time at DISPATCH_LEVEL, above APC_LEVEL"},
    {"PagedCodeAboveApc",
     [] {
         raise_to(DISPATCH_LEVEL);
         HkCheckPagedCode("ReadSettings");
     },
     "BUG CHECK: PAGED_CODE on thread 'main': ReadSettings reached at DISPATCH_LEVEL; pageable "
     "code runs at APC_LEVEL or below"},
    {"NullInterval", [] { KeDelayExecutionThread(KernelMode, FALSE, nullptr); },
     "KeDelayExecutionThread on thread 'main': the interval is NULL"},
    {"FastMutexTwiceOnOneThread",
     [] {
         ExAcquireFastMutex(&g_mutex);
         ExAcquireFastMutex(&g_mutex);
     },
     "ExAcquireFastMutex on thread 'main': fast mutex 'g_mutex' is acquired twice on one "
     "thread"},
    {"FastMutexReleasedByAnotherThread",
     [] {
         hk::SimThread holder("holder", [] {
             ExAcquireFastMutex(&g_mutex);
             delay_ms(100);
         });
         delay_ms(10);
         ExReleaseFastMutex(&g_mutex);
     },
     "ExReleaseFastMutex on thread 'main': fast mutex 'g_mutex' is held by thread 'holder'"},
    {"FastMutexReleasedWhenNotHeld", [] { ExReleaseFastMutex(&g_mutex); },
     "ExReleaseFastMutex on thread 'main': fast mutex 'g_mutex' is not held"},
    {"FastMutexAboveApc",
     [] {
         raise_to(DISPATCH_LEVEL);
         ExAcquireFastMutex(&g_mutex);
     },
     "ExAcquireFastMutex on thread 'main': called at DISPATCH_LEVEL, above APC_LEVEL"},
    {"FastMutexNotInitialized",
     [] {
         static FAST_MUTEX zeroed; // as a zero-filled device extension leaves it
         ExAcquireFastMutex(&zeroed);
     },
     "ExAcquireFastMutex on thread 'main': fast mutex .* was not initialized"},
    {"FastMutexReleasedBelowApc",
     [] {
         ExAcquireFastMutex(&g_mutex);
         KeLowerIrql(PASSIVE_LEVEL);
         ExReleaseFastMutex(&g_mutex);
     },
     "ExReleaseFastMutex on thread 'main': called at PASSIVE_LEVEL; a fast mutex is released "
     "at APC_LEVEL"},
    {"FastMutexesReleasedOutOfOrder",
     [] {
         ExAcquireFastMutex(&g_mutex);
         ExAcquireFastMutex(&g_second);
         ExReleaseFastMutex(&g_mutex);
     },
     "ExReleaseFastMutex on thread 'main': fast mutex 'g_mutex' is released before "
     "'g_second', which was acquired after it"},
    {"SpinLockReleasedWhenNotHeld", [] { KeReleaseSpinLock(&g_spin, PASSIVE_LEVEL); },
     "KfReleaseSpinLock on thread 'main': spin lock 'g_spin' is not held"},
    {"SpinLockTwiceOnOneThread",
     [] {
         KIRQL old;
         KeAcquireSpinLock(&g_spin, &old);
         KeAcquireSpinLock(&g_spin, &old);
     },
     "KfAcquireSpinLock on thread 'main': spin lock 'g_spin' is already held by this thread; "
     "it would spin forever"},
    {"SpinLockNotInitialized",
     [] {
         static KSPIN_LOCK garbage = 0x5A5A5A5A;
         KIRQL old;
         KeAcquireSpinLock(&garbage, &old);
     },
     "KfAcquireSpinLock on thread 'main': spin lock .* holds a value that is no thread; it was "
     "not initialized"},
    {"SpinLockReleasedByAnotherThread",
     [] {
         hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
         static std::atomic<bool> held{false};
         hk::SimThread holder("holder", [] {
             KIRQL old;
             KeAcquireSpinLock(&g_spin, &old);
             held = true;
             for (;;)
                 std::this_thread::yield();
         });
         while (!held)
             std::this_thread::yield();
         KeReleaseSpinLock(&g_spin, PASSIVE_LEVEL);
     },
     "KfReleaseSpinLock on thread 'main': spin lock 'g_spin' is held by thread 'holder'"},
    {"EventInitializedUnderWaiters",
     [] {
         hk::SimThread waiter("waiter", [] { wait_on(&g_event, nullptr); });
         delay_ms(1);
         KeInitializeEvent(&g_event, NotificationEvent, FALSE);
     },
     "KeInitializeEvent on thread 'main': event 'g_event' is initialized again while threads "
     "wait on it"},
    {"LowerAboveCurrent", [] { KeLowerIrql(APC_LEVEL); },
     "KfLowerIrql on thread 'main': IRQL APC_LEVEL is above the current PASSIVE_LEVEL; "
     "lowering cannot raise"},
    {"RaiseBelowCurrent",
     [] {
         raise_to(DISPATCH_LEVEL);
         raise_to(APC_LEVEL);
     },
     "KfRaiseIrql on thread 'main': IRQL APC_LEVEL is below the current DISPATCH_LEVEL; "
     "raising cannot lower"},
    {"LowerBelowWhereARaiseStarted",
     [] {
         raise_to(APC_LEVEL);
         raise_to(DISPATCH_LEVEL);
         KeLowerIrql(PASSIVE_LEVEL); // the inner raise saved APC_LEVEL
     },
     "KfLowerIrql on thread 'main': lowering IRQL to PASSIVE_LEVEL below APC_LEVEL, the level "
     "it was raised from"},
    {"LowerBelowWhereAFastMutexWasTaken",
     [] {
         raise_to(APC_LEVEL);
         ExAcquireFastMutex(&g_mutex);
         KeLowerIrql(PASSIVE_LEVEL);
     },
     "KfLowerIrql on thread 'main': lowering IRQL to PASSIVE_LEVEL below APC_LEVEL, the level "
     "fast mutex 'g_mutex' was acquired at"},
    {"LowerBelowDispatchHoldingASpinLock",
     [] {
         KIRQL old;
         KeAcquireSpinLock(&g_spin, &old);
         KeLowerIrql(PASSIVE_LEVEL);
     },
     "KfLowerIrql on thread 'main': lowering IRQL to PASSIVE_LEVEL below DISPATCH_LEVEL, spin "
     "lock 'g_spin' is held"},
    {"SpinLockReleasedToAHigherLevel",
     [] {
         KIRQL old;
         KeAcquireSpinLock(&g_spin, &old);
         KeReleaseSpinLock(&g_spin, HIGH_LEVEL);
     },
     "KfReleaseSpinLock on thread 'main': IRQL HIGH_LEVEL is above the current DISPATCH_LEVEL"},
    {"UnregisteredThread",
     [] {
         std::thread stranger([] { KeGetCurrentIrql(); });
         stranger.join();
     },
     "KeGetCurrentIrql on thread '<unregistered>': called from an OS thread the kernel does "
     "not know; register it with hk::ThreadScope"},
    {"TerminateOnANonSystemThread", [] { PsTerminateSystemThread(STATUS_SUCCESS); },
     "PsTerminateSystemThread on thread 'main': thread 'main' is not a system thread"},
    {"ThreadEndsHoldingAFastMutex",
     [] { hk::SimThread leaker("leaker", [] { ExAcquireFastMutex(&g_mutex); }); },
     "hk::SimThread on thread 'leaker': the thread ends holding fast mutex 'g_mutex'"},
    {"ThreadEndsAbovePassive", [] { hk::SimThread raiser("raiser", [] { raise_to(APC_LEVEL); }); },
     "hk::SimThread on thread 'raiser': the thread ends at APC_LEVEL, not PASSIVE_LEVEL"},
    {"PriorityOutOfRange", [] { KeSetPriorityThread(KeGetCurrentThread(), 32); },
     "KeSetPriorityThread on thread 'main': priority 32 is outside 1 to 31"},
    {"PriorityOfANonThread",
     [] {
         static int not_a_thread;
         KeSetPriorityThread(reinterpret_cast<PKTHREAD>(&not_a_thread), 8);
     },
     "KeSetPriorityThread on thread 'main': the thread is not a running thread"},
    {"EventNotInitialized",
     [] {
         static KEVENT zeroed;
         KeSetEvent(&zeroed, 0, FALSE);
     },
     "KeSetEvent on thread 'main': event .* was not initialized with KeInitializeEvent"},
    {"SetEventAboveDispatch",
     [] {
         raise_to(HIGH_LEVEL);
         KeSetEvent(&g_event, 0, FALSE);
     },
     "KeSetEvent on thread 'main': called at HIGH_LEVEL, above DISPATCH_LEVEL"},
    {"ZwCloseAbovePassive",
     [] {
         raise_to(APC_LEVEL);
         ZwClose(reinterpret_cast<HANDLE>(4));
     },
     "ZwClose on thread 'main': called at APC_LEVEL; handles are closed at PASSIVE_LEVEL"},
    {"DereferenceWithoutAReference",
     [] {
         static int object = 0;
         ObDereferenceObject(&object);
     },
     "ObfDereferenceObject on thread 'main': the object holds no reference to release"},
    {"ReferenceAbovePassive",
     [] {
         raise_to(APC_LEVEL);
         PVOID object = nullptr;
         ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(4), 0, nullptr, KernelMode, &object,
                                   nullptr);
     },
     "ObReferenceObjectByHandle on thread 'main': called at APC_LEVEL; handles are looked up at "
     "PASSIVE_LEVEL"},
    {"CreateThreadAbovePassive",
     [] {
         raise_to(APC_LEVEL);
         HANDLE handle;
         PsCreateSystemThread(
             &handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, [](PVOID) NTAPI {}, nullptr);
     },
     "PsCreateSystemThread on thread 'main': called at APC_LEVEL; threads are created at "
     "PASSIVE_LEVEL"},
    {"ResetWithThreadsAlive",
     [] {
         hk::SimThread sleeper("sleeper", [] { delay_ms(100); });
         hk::reset();
     },
     "hk::reset on thread 'main': simulated threads still exist: 'sleeper'"},
    {"ParallelModeWithThreadsAlive",
     [] {
         hk::SimThread sleeper("sleeper", [] { delay_ms(100); });
         hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
     },
     "hk::set_scheduling_mode on thread 'main': the parallel mode is switched on or off only "
     "while no other simulated thread exists"},
    {"IrqlAskedByAnUnknownThread", [] { std::thread([] { KeGetCurrentIrql(); }).join(); },
     "KeGetCurrentIrql.*called from an OS thread the kernel does not know"},
    {"PagedCodeReachedByAnUnknownThread",
     [] { std::thread([] { HkCheckPagedCode("ReadSettings"); }).join(); },
     "KeGetCurrentIrql.*called from an OS thread the kernel does not know"},
    {"WaitOnAThreadNobodyReferenced",
     [] {
         LONGLONG poll = 0;
         wait_on(reinterpret_cast<KEVENT*>(KeGetCurrentThread()), &poll);
     },
     "KeWaitForSingleObject on thread 'main': event at 0x[0-9a-f]+ was not initialized with "
     "KeInitializeEvent"},
};

class Checks : public KernelDeathTest, public ::testing::WithParamInterface<Check> {};

TEST_P(Checks, StopTheRunWithAClearMessage) {
    fresh_objects();
    EXPECT_DEATH(GetParam().violation(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Kernel, Checks, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<Check>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kernel_test
