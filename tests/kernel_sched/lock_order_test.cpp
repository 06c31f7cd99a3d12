// The declared lock order: startMutex before I2CBusMutex, and nothing under
// I2CBusMutex. Locks are named by the symbol that holds them.
#include "tests/kernel_sched/kernel_fixture.h"

#include "platform/kernel/checks/lock_order.h"

// Exported like a driver image's driver-wide variables.
FAST_MUTEX I2CBusMutex;
FAST_MUTEX startMutex;
KSPIN_LOCK QueueLock;
struct DriverContextRecord {
    ULONG before;
    ULONG padding;
    FAST_MUTEX inside;
};
DriverContextRecord DriverContext;

namespace kernel_test {
namespace {

class LockOrder : public KernelDeathTest {
  protected:
    void SetUp() override {
        KernelDeathTest::SetUp();
        ExInitializeFastMutex(&I2CBusMutex);
        ExInitializeFastMutex(&startMutex);
        ExInitializeFastMutex(&DriverContext.inside);
        KeInitializeSpinLock(&QueueLock);
    }
};

TEST_F(LockOrder, LocksAreNamedByTheirSymbolOrExplicitly) {
    EXPECT_EQ(hk::lock_name(&I2CBusMutex), "I2CBusMutex");
    EXPECT_EQ(hk::lock_name(&DriverContext.inside), "DriverContext+0x8");
    FAST_MUTEX on_stack;
    EXPECT_EQ(hk::lock_name(&on_stack), "");
    hk::name_lock(&on_stack, "stackMutex");
    EXPECT_EQ(hk::lock_name(&on_stack), "stackMutex");
    EXPECT_EQ(hk::describe_object(&on_stack), "'stackMutex'");
}

TEST_F(LockOrder, TheDeclaredOrderIsAllowed) {
    ExAcquireFastMutex(&startMutex);
    ExAcquireFastMutex(&I2CBusMutex);
    ExReleaseFastMutex(&I2CBusMutex);
    ExReleaseFastMutex(&startMutex);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(LockOrder, NothingIsAcquiredUnderTheInnermostLock) {
    EXPECT_DEATH(
        {
            ExAcquireFastMutex(&I2CBusMutex);
            ExAcquireFastMutex(&startMutex);
        },
        "BUG CHECK: ExAcquireFastMutex on thread 'main': 'I2CBusMutex' is the innermost lock: "
        "nothing may be acquired while it is held \\(acquiring 'startMutex'\\)");
    EXPECT_DEATH(
        {
            ExAcquireFastMutex(&I2CBusMutex);
            KIRQL old;
            KeAcquireSpinLock(&QueueLock, &old);
        },
        "KfAcquireSpinLock on thread 'main': 'I2CBusMutex' is the innermost lock: nothing may "
        "be acquired while it is held \\(acquiring 'QueueLock'\\)");
}

TEST_F(LockOrder, AnExplicitlyNamedLockTakesPartInTheOrder) {
    // The demodulator's mutex is a field of its context record; a test names it.
    hk::name_lock(&DriverContext.inside, "startMutex");
    ExAcquireFastMutex(&DriverContext.inside);
    ExAcquireFastMutex(&I2CBusMutex);
    ExReleaseFastMutex(&I2CBusMutex);
    ExReleaseFastMutex(&DriverContext.inside);
    EXPECT_DEATH(
        {
            ExAcquireFastMutex(&I2CBusMutex);
            ExAcquireFastMutex(&DriverContext.inside);
        },
        "'I2CBusMutex' is the innermost lock: nothing may be acquired while it is held "
        "\\(acquiring 'startMutex'\\)");
}

TEST_F(LockOrder, AnOrderContradictingTheDeclaredOneStopsTheRun) {
    hk::declare_lock_order({"startMutex", "DriverContext+0x8", "I2CBusMutex"});
    EXPECT_DEATH(
        {
            ExAcquireFastMutex(&DriverContext.inside);
            ExAcquireFastMutex(&startMutex);
        },
        "ExAcquireFastMutex on thread 'main': lock order: 'startMutex' must be acquired before "
        "'DriverContext\\+0x8', but 'DriverContext\\+0x8' is held");
}

} // namespace
} // namespace kernel_test
