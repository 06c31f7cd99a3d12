// The tracking thread's cycle of operations (1, 3, 1, 0, 3) on its own
// simulated thread, as the tuner driver runs it, with the application asking
// for the lock now and then and finally ending the thread the way the tuner
// driver does: its own stop flag, then the loss hook.
#include "tests/card_demod/demod_chip_fixture.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace demodchiptest {
namespace {

class ChipCycleTest : public DemodChipTest {
  protected:
    struct Run {
        int status_polls = 0;
        int locked_polls = 0;
        int late_polls = 0; // in the second half
        int locked_late_polls = 0;
    };

    // Runs the cycle for `span`, polling NxtIsLocked every 500 ms meanwhile.
    Run RunCycle(hk::VirtualTime span) {
        SetUpLibrary();
        std::atomic<bool> stop{false};
        hk::SimThread tracking("demod tracking", [&] {
            NxtChannel channel{};
            const ULONG cycle[] = {NXT_MODE_TERR, NXT_MODE_TRACK, NXT_MODE_TERR, NXT_MODE_DIRECT,
                                   NXT_MODE_TRACK};
            for (;;)
                for (ULONG mode : cycle) {
                    if (stop.load())
                        return;
                    NxtStart(&ext_, mode, &channel);
                }
        });
        Run run;
        const hk::VirtualTime began = hk::now();
        while (hk::now() - began < span) {
            Wait(500 * hk::kMillisecond);
            const bool locked = NxtIsLocked(&ext_) != 0;
            // tvcard's regs command, taken while the tracking thread works the bus.
            const nlohmann::json dump = chip_->dump_json();
            EXPECT_EQ(dump["registers"].size(), 256u);
            ++run.status_polls;
            run.locked_polls += locked ? 1 : 0;
            if (hk::now() - began >= span / 2) {
                ++run.late_polls;
                run.locked_late_polls += locked ? 1 : 0;
            }
        }
        stop.store(true);
        NxtOnChannelLoss();
        tracking.join();
        return run;
    }

    static hk::VirtualTime LastTimeOf(const std::string& body) {
        hk::VirtualTime at = -1;
        for (const hk::DebugRecord& r : hk::debug_records(hk::DebugRecordKind::Print))
            if (r.text == body + "\n")
                at = r.time;
        return at;
    }
};

TEST_F(ChipCycleTest, AMovingEchoSettlesUnderTheQuickRestartWithItsMeasuredWord) {
    card::DemodInput station = vsb_station(24.0);
    station.echoes.push_back({15.0, 0.3, true});
    Receive(station);

    const Run run = RunCycle(30 * hk::kSecond);

    // The first tracking under the search's word loses the echo; the quick
    // restart chooses the restart for moving taps, and that one holds.
    const hk::VirtualTime direct = LastTimeOf("DirectTune()");
    ASSERT_GE(direct, 0);
    EXPECT_LT(direct, 10 * hk::kSecond);
    EXPECT_GE(CountMessage("Signal is Not Locked"), 1);
    EXPECT_LT(LastTimeOf("Signal is Not Locked"), direct);
    EXPECT_EQ(CountMessage("DirectTune()"), 1);
    EXPECT_EQ(chip_->status().program, card::DemodProgram::Dynamic);
    EXPECT_GT(run.late_polls, 25);
    EXPECT_EQ(run.locked_late_polls, run.late_polls);
    EXPECT_EQ(CountMessage("Exiting status bit tracking loop"), 2);
}

TEST_F(ChipCycleTest, AnEmptyChannelKeepsSearching) {
    Receive(no_station());
    const Run run = RunCycle(20 * hk::kSecond);
    EXPECT_EQ(run.locked_polls, 0);
    EXPECT_GE(CountMessage("genericAcquire failed"), 4);
    EXPECT_EQ(CountMessage("NxtOnChannelLock()"), 0);
}

TEST_F(ChipCycleTest, AStationThatDisappearsIsLostAndSearchedFor) {
    Receive(vsb_station(30.0));
    ChangeAt(8 * hk::kSecond, no_station());
    const Run run = RunCycle(20 * hk::kSecond);
    EXPECT_GT(run.locked_polls, 8);
    EXPECT_EQ(run.locked_late_polls, 0);
    EXPECT_GE(LastTimeOf("Signal is Not Locked"), 8 * hk::kSecond);
    EXPECT_GE(LastTimeOf("genericAcquire failed"), 8 * hk::kSecond);
}

} // namespace
} // namespace demodchiptest
