// The tracking thread: started by each successful ATSC frequency request, run
// through the library's cycle of operations, and stopped (with the stopper
// waiting for its end) before the tuner is written again, by a switch to TV,
// by paging out and by uninitialization. Never two at once.
#include "tests/tuner/tuner_atsc_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace tunertest {
namespace {

using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

constexpr hk::VirtualTime kSecond = hk::kSecond;

const char* const kKilled = "Demod Tracking Thread killed\n";
const char* const kCreated = "PsCreateSystemThread(): DemodTrackingThread successful\n";
const char* const kThreadStart = "DemodTrackingThread()\n";
const char* const kExitAfterWait = "DemodNxtWaveExit after KeWaitForSingleObject\n";

// Locked for `on` out of every `period`, counted from boot.
ScriptedDemodChip::LockScript fading(hk::VirtualTime period, hk::VirtualTime on) {
    return [period, on](hk::VirtualTime t) { return t % period < on; };
}

// The operations the tracking thread ran, by the name each prints first.
Lines operations_of(const Lines& lines) {
    Lines ops;
    for (const std::string& line : lines)
        if (line == "ConfigTerr()\n" || line == "ActiveTracking()\n" || line == "DirectTune()\n")
            ops.push_back(line);
    return ops;
}

TEST_F(AtscTest, AnAtscFrequencyStartsATrackingThreadThatRunsTheCycle) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_lock_script(fading(10 * kSecond, 7 * kSecond));
    hk::clear_debug_log();

    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerSetFrequency(471250000)\n"));
    EXPECT_THAT(log(),
                HasSubstr("plimtor: DemodTrackingThreadInit()\n"
                          "plimtor: PsCreateSystemThread(): DemodTrackingThread successful\n"));
    EXPECT_EQ(other_threads(), 1u);
    EXPECT_EQ(extension().bTrackingRunning, 1u);

    run_for(120 * kSecond);
    Lines lines = lines_of(kTrackingThread);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kThreadStart);
    // ConfigTerr, ActiveTracking, ConfigTerr, DirectTune, ActiveTracking, again.
    const Lines cycle = {"ConfigTerr()\n", "ActiveTracking()\n", "ConfigTerr()\n", "DirectTune()\n",
                         "ActiveTracking()\n"};
    Lines ops = operations_of(lines);
    ASSERT_GE(ops.size(), cycle.size() + 2) << "the cycle starts again";
    for (std::size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ops[i], cycle[i % cycle.size()]) << "operation " << i;
    EXPECT_EQ(other_threads(), 1u);
}

TEST_F(AtscTest, TwoAtscFrequenciesInARowNeverHaveTwoThreads) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    TunerDeviceExtension& ext = extension();
    std::size_t most_threads = 0;
    std::vector<LONG> event_at_creation;
    std::vector<LONG> event_after_exit;
    hk::set_debug_sink([&](const hk::DebugRecord& r) {
        most_threads = std::max(most_threads, hk::live_thread_count());
        if (r.text == kCreated)
            event_at_creation.push_back(KeReadStateEvent(&ext.TrackingExitEvent));
        if (r.text == kExitAfterWait)
            event_after_exit.push_back(KeReadStateEvent(&ext.TrackingExitEvent));
    });

    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(3 * kSecond);
    card_->trace().clear();
    ASSERT_EQ(set_frequency(kChannel27).status, STATUS_SUCCESS);
    run_for(3 * kSecond);
    hk::set_debug_sink(nullptr);

    EXPECT_EQ(most_threads, 2u) << "the request thread and one tracking thread";
    EXPECT_EQ(count(kThreadStart), 2u);
    EXPECT_EQ(count(kKilled), 1u);
    EXPECT_EQ(other_threads(), 1u);
    // The stopper's wait ended once the first thread signalled, and the event
    // was clear again before the second thread was made.
    EXPECT_EQ(event_after_exit, (std::vector<LONG>{0}));
    EXPECT_EQ(event_at_creation, (std::vector<LONG>{0, 0}));

    // In order: the first thread ends, the stopper goes on, the tuner is
    // written, then the second thread starts.
    auto killed = records(kKilled);
    auto after = records(kExitAfterWait);
    auto starts = records(kThreadStart);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(killed[0].thread, kTrackingThread);
    EXPECT_EQ(after[0].thread, "request");
    EXPECT_LE(killed[0].time, after[0].time);
    std::optional<hk::VirtualTime> first_tuner_write;
    hk::VirtualTime last_demod_access = 0;
    for (const card::I2cTransactionRecord& t : card_->trace().transactions()) {
        if (t.address == 0xC2 && !first_tuner_write)
            first_tuner_write = t.time;
        if ((t.address & 0xFE) == kDemodAddress && !first_tuner_write)
            last_demod_access = t.end_time;
    }
    ASSERT_TRUE(first_tuner_write.has_value());
    EXPECT_GE(*first_tuner_write, after[0].time);
    EXPECT_LE(last_demod_access, *first_tuner_write)
        << "the tracking thread was off the bus before the tuner was touched";
    EXPECT_GT(starts[1].time, *first_tuner_write);
    EXPECT_EQ(current_frequency(), kChannel27);
}

// Everything that ends the thread, and waits for it.
struct StopCase {
    const char* name;
    std::function<void(sc::Adapter&)> stop;
};

class TrackingStopTest : public AtscTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(TrackingStopTest, TheRequestReturnsOnlyAfterTheThreadIsKilled) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(5 * kSecond);
    ASSERT_EQ(other_threads(), 1u);
    hk::clear_debug_log();
    card_->trace().clear();

    GetParam().stop(*adapter_);

    EXPECT_EQ(other_threads(), 0u);
    EXPECT_THAT(log(), HasSubstr("plimtor: DemodNxtWaveExit()\n"
                                 "plimtor: NxtOnChannelLoss()\n"
                                 "plimtor: NxtStop()\n"
                                 "plimtor: DemodNxtWaveExit before KeWaitForSingleObject\n"));
    EXPECT_THAT(log(), HasSubstr("plimtor: Demod Tracking Thread killed\n"
                                 "plimtor: DemodNxtWaveExit after KeWaitForSingleObject\n"));
    Lines thread = lines_of(kTrackingThread);
    ASSERT_FALSE(thread.empty());
    EXPECT_EQ(thread.back(), kKilled) << "nothing after the end";
    EXPECT_EQ(extension().bTrackingRunning, 0u);
    EXPECT_EQ(extension().bStopTracking, 1u);
    EXPECT_EQ(KeReadStateEvent(&extension().TrackingExitEvent), 0);
    EXPECT_TRUE(reset_line().empty()) << "stopping never resets the demodulator";
    EXPECT_EQ(tuner_->pll_write_count(), 2u) << "nor touches the tuner";
}

INSTANTIATE_TEST_SUITE_P(
    Stoppers, TrackingStopTest,
    ::testing::Values(
        StopCase{
            "SwitchToTv",
            [](sc::Adapter& a) {
                KSPROPERTY_TUNER_MODE_S property{}, data{};
                data.Mode = KSPROPERTY_TUNER_MODE_TV;
                EXPECT_EQ(
                    a.set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data).status,
                    STATUS_SUCCESS);
            }},
        // A mode the driver does not know is not ATSC either.
        StopCase{
            "SwitchToAnUnknownMode",
            [](sc::Adapter& a) {
                KSPROPERTY_TUNER_MODE_S property{}, data{};
                data.Mode = 4;
                EXPECT_EQ(
                    a.set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data).status,
                    STATUS_SUCCESS);
            }},
        StopCase{"PagingOut",
                 [](sc::Adapter& a) {
                     EXPECT_EQ(a.send(SRB_PAGING_OUT_DRIVER).status, STATUS_SUCCESS);
                 }},
        StopCase{"Uninitialization", [](sc::Adapter& a) { EXPECT_EQ(a.stop(), STATUS_SUCCESS); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtscTest, AFailedFirstPllWriteLeavesTrackingStopped) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(3 * kSecond);
    hk::clear_debug_log();

    card_->bus().detach(0xC2);
    EXPECT_EQ(set_frequency(kChannel27).status, STATUS_UNSUCCESSFUL);
    run_for(3 * kSecond);
    EXPECT_EQ(count(kKilled), 1u) << "stopped before the tuner was tried";
    EXPECT_EQ(count(kCreated), 0u);
    EXPECT_EQ(other_threads(), 0u);
    EXPECT_EQ(extension().bTrackingRunning, 0u);
    EXPECT_EQ(current_frequency(), kChannel14);

    // The next request that tunes starts tracking again, with nothing to stop.
    card_->bus().attach(0xC2, *tuner_);
    hk::clear_debug_log();
    ASSERT_EQ(set_frequency(kChannel27).status, STATUS_SUCCESS);
    EXPECT_EQ(count("DemodNxtWaveExit()\n"), 0u);
    EXPECT_EQ(count(kCreated), 1u);
    EXPECT_EQ(other_threads(), 1u);
}

TEST_F(AtscTest, StartingTrackingWhileAThreadRunsOnlyWarns) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(2 * kSecond);
    hk::clear_debug_log();

    // No request reaches it with a thread running, so it is called directly.
    using ThreadInit = void (*)(TunerDeviceExtension*);
    auto init = reinterpret_cast<ThreadInit>(
        image_->find_symbol("_Z23DemodTrackingThreadInitP21_TunerDeviceExtension"));
    ASSERT_NE(init, nullptr);
    init(&extension());

    EXPECT_EQ(log(),
              "plimtor: DemodTrackingThreadInit()\n"
              "plimtor: DemodTrackingThreadInit called when tracking was already running!\n");
    EXPECT_EQ(other_threads(), 1u);
    EXPECT_EQ(extension().bTrackingRunning, 1u);
    EXPECT_EQ(extension().bStopTracking, 0u) << "the running thread is left alone";
}

TEST_F(AtscTest, AFailedThreadCreationIsSilentAndTheNextFrequencyTriesAgain) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    hk::clear_debug_log();
    hk::fail_thread_creations(1);

    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    std::string text = log();
    const std::string init = "plimtor: DemodTrackingThreadInit()\n";
    ASSERT_GE(text.size(), init.size());
    EXPECT_EQ(text.substr(text.size() - init.size()), init) << "nothing said after it";
    EXPECT_EQ(hk::debug_break_count(), 0u);
    run_for(2 * kSecond);
    EXPECT_EQ(other_threads(), 0u);
    EXPECT_EQ(extension().bTrackingRunning, 0u);
    EXPECT_EQ(current_frequency(), kChannel14) << "the frequency itself stands";

    ASSERT_EQ(set_frequency(kChannel27).status, STATUS_SUCCESS);
    EXPECT_EQ(count("DemodNxtWaveExit()\n"), 0u) << "nothing was running";
    EXPECT_EQ(count(kCreated), 1u);
    EXPECT_EQ(other_threads(), 1u);
}

TEST_F(AtscTest, EachThreadStartsFromAClearedChannelRecord) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(5 * kSecond);
    ASSERT_THAT(lines_of(kTrackingThread), ::testing::Contains("trackVSB()\n"))
        << "the first thread acquired 8VSB and tracks it";

    // The second channel is dead: its acquisition fails, and the tracking that
    // follows knows nothing of the first thread's 8VSB channel.
    demod_->set_locked(false);
    hk::clear_debug_log();
    ASSERT_EQ(set_frequency(kChannel27).status, STATUS_SUCCESS);
    run_for(6 * kSecond);
    Lines lines = lines_of(kTrackingThread);
    EXPECT_THAT(lines, ::testing::Contains("genericAcquire failed\n"));
    EXPECT_THAT(lines, ::testing::Contains("ActiveTracking()\n"));
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains("trackVSB()\n")));
}

} // namespace
} // namespace tunertest
