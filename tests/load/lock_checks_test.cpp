// The checks a load run relies on are armed on the images under load: the
// demodulator library's start mutex carries its name, so the declared order
// (startMutex before I2CBusMutex, I2CBusMutex innermost) is checked at each
// acquisition of it; and a wait that can never end, with the tracking thread
// and the drivers loaded in the parallel mode, stops the run with the
// kernel's report of every thread and what it holds.
#include "tests/load/load_machine.h"
#include "tests/load/pending_request.h"

#include <gtest/gtest.h>

namespace loadtest {
namespace {

constexpr ULONG kChannel14 = 471250000;

class LockChecksTest : public ::testing::Test {
  protected:
    LockChecksTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // Tunes a digital station, so that a tracking thread runs (and the
    // library has made its start mutex), and lets it work a while.
    void start_tracking() {
        ASSERT_EQ(machine_.start(), "");
        KSPROPERTY_TUNER_FREQUENCY_S tune{};
        tune.Frequency = kChannel14;
        ASSERT_EQ(
            PendingRequest::set(machine_.tuner(), PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, tune)
                .wait()
                .status,
            STATUS_SUCCESS);
        LoadMachine::sleep_for(2 * hk::kSecond);
        ASSERT_EQ(machine_.tracking().started(), 1u);
    }

    void TearDown() override {
        std::vector<std::string> problems = machine_.shutdown();
        EXPECT_TRUE(problems.empty()) << problems.front();
    }

    LoadMachine machine_;
};

TEST_F(LockChecksTest, TakingTheStartMutexUnderTheBusMutexStopsTheRun) {
    start_tracking();
    auto reversed = [this] {
        ExAcquireFastMutex(&machine_.tuner_bus_mutex());
        ExAcquireFastMutex(&machine_.start_mutex());
    };
    EXPECT_DEATH(reversed(), "BUG CHECK: ExAcquireFastMutex on thread 'load-test': 'I2CBusMutex' "
                             "is the innermost lock: nothing may be acquired while it is held "
                             "\\(acquiring 'startMutex'\\)");
}

// The test's thread keeps the tuner's bus mutex and waits for ever: the
// tracking thread, inside NxtStart, blocks on its next transfer.
TEST_F(LockChecksTest, AWaitThatCanNeverEndIsReportedWithWhatEachThreadHolds) {
    start_tracking();
    auto stuck = [this] {
        ExAcquireFastMutex(&machine_.tuner_bus_mutex());
        KEVENT never;
        KeInitializeEvent(&never, NotificationEvent, FALSE);
        KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, nullptr);
    };
    EXPECT_DEATH(stuck(),
                 "deadlock: every thread is blocked and no wake-up is due\n"
                 "    thread 'load-test' \\(priority 8, APC_LEVEL\\) waits in "
                 "KeWaitForSingleObject on notification event at 0x[0-9a-f]+ without time-out; "
                 "it holds fast mutex 'I2CBusMutex'\n"
                 "    thread 'DemodTrackingThread' \\(priority [0-9]+, APC_LEVEL\\) waits in "
                 "ExAcquireFastMutex on fast mutex 'I2CBusMutex' held by thread 'load-test'; "
                 "it holds fast mutex 'startMutex'");
}

} // namespace
} // namespace loadtest
