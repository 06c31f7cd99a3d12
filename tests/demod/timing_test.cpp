// NxtDelay and the priority window: waits in virtual time, at PASSIVE_LEVEL
// even under the library mutex, and the saved priority.
#include "tests/demod/demod_fixture.h"

namespace demodtest {
namespace {

using TimingTest = DemodTest;

TEST_F(TimingTest, DelayWaitsTheGivenMillisecondsAsARelativeInterval) {
    hk::VirtualTime start = hk::now();
    NxtDelay(24);
    EXPECT_EQ(hk::now() - start, 24 * hk::kMillisecond);
    std::vector<Event> delays = events_of(EventKind::Delay);
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_EQ(delays[0].interval, -240000);
    EXPECT_EQ(delays[0].irql, PASSIVE_LEVEL);
}

TEST_F(TimingTest, DelayOfZeroReturnsAtOnce) {
    hk::VirtualTime start = hk::now();
    NxtDelay(0);
    EXPECT_EQ(hk::now(), start);
}

TEST_F(TimingTest, DelayUnderAFastMutexWaitsAtPassiveAndReturnsAtApc) {
    FAST_MUTEX mutex;
    ExInitializeFastMutex(&mutex);
    ExAcquireFastMutex(&mutex);
    ASSERT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    hk::VirtualTime start = hk::now();

    NxtDelay(5);

    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    EXPECT_EQ(hk::now() - start, 5 * hk::kMillisecond);
    std::vector<Event> delays = events_of(EventKind::Delay);
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_EQ(delays[0].irql, PASSIVE_LEVEL);
    ExReleaseFastMutex(&mutex);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(TimingTest, RaiseSetsSixteenAndRestoreGivesBackTheEarlierPriority) {
    KeSetPriorityThread(KeGetCurrentThread(), 10);
    NxtRaisePriority();
    EXPECT_EQ(hk::current_thread_priority(), 16);
    EXPECT_EQ(NxtContext.savedPriority, 10);
    NxtRestorePriority();
    EXPECT_EQ(hk::current_thread_priority(), 10);
}

} // namespace
} // namespace demodtest
