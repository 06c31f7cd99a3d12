// How long a frequency request waits for the tracking thread to end. The stop
// is seen between the library's steps: a tracking loop at its next poll, an
// acquisition only after the lock vote it is in (50 polls 24 ms apart) and,
// when that vote locked, the equalizer measurement that follows. The sweep
// sends the channel change at many moments of the thread's life and keeps the
// longest wait, in virtual time.
#include "tests/tuner/tuner_atsc_fixture.h"

#include <algorithm>
#include <iostream>

namespace tunertest {
namespace {

constexpr hk::VirtualTime kMs = hk::kMillisecond;

struct StopWaitCase {
    const char* name;
    bool locks;              // the channel locks, or never does
    ULONG tracking_ms;       // TrackingTimeMilliSec
    hk::VirtualTime span;    // changes from 0 to this long into a thread's life
    hk::VirtualTime step;    // this far apart
    hk::VirtualTime longest; // the wait never exceeds this
};

class StopWaitTest : public AtscTest, public ::testing::WithParamInterface<StopWaitCase> {};

TEST_P(StopWaitTest, AChannelChangeWaitsAtMostOneLibraryStep) {
    const StopWaitCase& c = GetParam();
    driver_data_->set_dword("TrackingTimeMilliSec", c.tracking_ms);
    start(KSPROPERTY_TUNER_MODE_ATSC, -1);
    demod_->set_locked(c.locks);
    // The DbgPrint lines mark the wait, so the driver speaks only around it.
    image_->variable<LONG>("DebugLevel") = 0;

    const ULONG channels[] = {kChannel14, kChannel27, kChannel45};
    hk::VirtualTime worst = 0;
    hk::VirtualTime worst_offset = 0;
    int changes = 0;
    ASSERT_EQ(set_frequency(channels[0]).status, STATUS_SUCCESS);
    // Through the first acquisition, its measurement, the first tracking and
    // several of its polls.
    for (hk::VirtualTime offset = 0; offset < c.span; offset += c.step) {
        run_for(offset);
        hk::clear_debug_log();
        card_->trace().clear();
        ASSERT_EQ(set_frequency(channels[++changes % 3]).status, STATUS_SUCCESS);
        auto before = records("DemodNxtWaveExit before KeWaitForSingleObject\n");
        auto after = records("DemodNxtWaveExit after KeWaitForSingleObject\n");
        ASSERT_EQ(before.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        hk::VirtualTime wait = after[0].time - before[0].time;
        if (wait > worst) {
            worst = wait;
            worst_offset = offset;
        }
        ASSERT_EQ(other_threads(), 1u);
    }
    std::cout << c.name << ": longest stop wait " << worst / kMs << " ms, for a change "
              << worst_offset / kMs << " ms after the thread started (" << changes << " changes)\n";
    RecordProperty("longest_stop_wait_ms", static_cast<int>(worst / kMs));
    EXPECT_LE(worst, c.longest);
    EXPECT_GT(worst, c.longest / 2) << "the sweep reached the long steps";
}

// A locking channel: the first acquisition's vote (about 1.24 s with its
// restart) and measurement (about 0.2 s) are the longest step. A dead one:
// one attempt's restart and vote. With a long tracking period, one poll.
INSTANTIATE_TEST_SUITE_P(
    Channels, StopWaitTest,
    ::testing::Values(StopWaitCase{"LockingChannel", true, 250, 5000 * kMs, 45 * kMs, 1500 * kMs},
                      StopWaitCase{"DeadChannel", false, 250, 5000 * kMs, 45 * kMs, 1300 * kMs},
                      StopWaitCase{"LongTrackingPeriod", true, 4000, 10000 * kMs, 150 * kMs,
                                   4100 * kMs}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tunertest
