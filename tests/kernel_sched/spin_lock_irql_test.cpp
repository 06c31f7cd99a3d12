// Spin locks raise to DISPATCH_LEVEL and give back the level they were taken
// at; KfRaiseIrql and KfLowerIrql move the current thread's level, which is
// what KeGetCurrentIrql reports.
#include "tests/kernel_sched/kernel_fixture.h"

namespace kernel_test {
namespace {

class SpinLocksAndIrql : public KernelTest {};
class SpinLocksAndIrqlDeathTest : public KernelDeathTest {};

TEST_F(SpinLocksAndIrql, ASpinLockIsHeldAtDispatchLevelAndRestoresTheCallersLevel) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_EQ(lock, 0u);
    for (KIRQL start : {KIRQL(PASSIVE_LEVEL), KIRQL(APC_LEVEL), KIRQL(DISPATCH_LEVEL)}) {
        KIRQL before = PASSIVE_LEVEL;
        if (start != PASSIVE_LEVEL)
            KeRaiseIrql(start, &before);
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        EXPECT_EQ(old, start);
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        EXPECT_NE(lock, 0u);
        KeReleaseSpinLock(&lock, old);
        EXPECT_EQ(KeGetCurrentIrql(), start);
        EXPECT_EQ(lock, 0u);
        if (start != PASSIVE_LEVEL)
            KeLowerIrql(before);
        EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    }
}

// Two locks taken one inside the other may be given back in either order:
// the level drops below DISPATCH_LEVEL only once neither is held.
TEST_F(SpinLocksAndIrql, TwoLocksGiveBackTheLevelOnlyWhenBothAreReleasedInEitherOrder) {
    for (bool outer_first : {false, true}) {
        SCOPED_TRACE(outer_first ? "outer released first" : "inner released first");
        KSPIN_LOCK outer, inner;
        KeInitializeSpinLock(&outer);
        KeInitializeSpinLock(&inner);
        KIRQL outer_old, inner_old;
        KeAcquireSpinLock(&outer, &outer_old);
        KeAcquireSpinLock(&inner, &inner_old);
        EXPECT_EQ(outer_old, PASSIVE_LEVEL);
        EXPECT_EQ(inner_old, DISPATCH_LEVEL);
        PKSPIN_LOCK first = outer_first ? &outer : &inner;
        PKSPIN_LOCK second = outer_first ? &inner : &outer;
        KeReleaseSpinLock(first, DISPATCH_LEVEL);
        EXPECT_EQ(*first, 0u);
        EXPECT_NE(*second, 0u);
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        KeReleaseSpinLock(second, PASSIVE_LEVEL);
        EXPECT_EQ(*second, 0u);
        EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    }
}

TEST_F(SpinLocksAndIrqlDeathTest, ReleasingTheOuterLockBelowDispatchWhileTheInnerIsHeldStops) {
    static KSPIN_LOCK outer;
    static KSPIN_LOCK inner;
    KeInitializeSpinLock(&outer);
    KeInitializeSpinLock(&inner);
    const auto release_outer_first = [] {
        KIRQL outer_old;
        KIRQL inner_old;
        KeAcquireSpinLock(&outer, &outer_old);
        KeAcquireSpinLock(&inner, &inner_old);
        KeReleaseSpinLock(&outer, outer_old);
    };
    EXPECT_DEATH(release_outer_first(),
                 "BUG CHECK: KfReleaseSpinLock on thread '[^']*': lowering IRQL to PASSIVE_LEVEL "
                 "below DISPATCH_LEVEL, spin lock .* is held");
}

TEST_F(SpinLocksAndIrql, RaiseReturnsThePreviousLevelAndLowerGoesBack) {
    KIRQL old1, old2;
    KeRaiseIrql(APC_LEVEL, &old1);
    KeRaiseIrql(DISPATCH_LEVEL, &old2);
    EXPECT_EQ(old1, PASSIVE_LEVEL);
    EXPECT_EQ(old2, APC_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    KeLowerIrql(old2);
    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    KeLowerIrql(old1);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(SpinLocksAndIrql, APollOfAnEventIsAllowedAtDispatchLevel) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
    EXPECT_EQ(KeSetEvent(&event, 0, FALSE), 0);
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    KeReleaseSpinLock(&lock, old);
}

TEST_F(SpinLocksAndIrql, EachThreadHasItsOwnLevel) {
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    KIRQL seen = HIGH_LEVEL;
    hk::SimThread other("other", [&] { seen = KeGetCurrentIrql(); });
    KeLowerIrql(old); // joins at PASSIVE_LEVEL
    other.join();
    EXPECT_EQ(seen, PASSIVE_LEVEL);
}

} // namespace
} // namespace kernel_test
