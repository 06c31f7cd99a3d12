// The tracking thread never drives the demodulator while the tuner is written
// outside ATSC: every way out of ATSC mode stops it, even where the driver
// does nothing else with the mode (a TV-only tuner type, a mode it does not
// know). And a stop waits for the thread object itself, so that the thread
// has left the driver's code, not only signalled, when the stopper returns.
#include "tests/tuner/tuner_atsc_fixture.h"

#include <gmock/gmock.h>

namespace tunertest {
namespace {

using ::testing::HasSubstr;

constexpr ULONG kChannel3 = 61250000;
const char* const kStopMessages = "plimtor: DemodNxtWaveExit()\n"
                                  "plimtor: NxtOnChannelLoss()\n"
                                  "plimtor: NxtStop()\n"
                                  "plimtor: DemodNxtWaveExit before KeWaitForSingleObject\n";

struct ModeCase {
    const char* name;
    ULONG tuner_type;
    ULONG mode;          // set while tracking
    const char* printed; // what the mode request says after "TunerSetTunerMode()"
};

class LeavingAtscTest : public AtscTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LeavingAtscTest, TheThreadEndsBeforeTheNextFrequencyIsWritten) {
    const ModeCase& c = GetParam();
    driver_data_->set_dword("TunerType", c.tuner_type);
    start(KSPROPERTY_TUNER_MODE_ATSC);
    demod_->set_locked(true);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    run_for(3 * hk::kSecond);
    ASSERT_EQ(other_threads(), 1u) << "tracking";
    hk::clear_debug_log();

    ASSERT_EQ(set_mode(c.mode).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr(std::string("plimtor: TunerSetTunerMode()\n") + kStopMessages));
    EXPECT_THAT(log(), HasSubstr(c.printed));
    EXPECT_THAT(log(), HasSubstr("plimtor: Demod Tracking Thread killed\n"
                                 "plimtor: DemodNxtWaveExit after KeWaitForSingleObject\n"));
    EXPECT_EQ(other_threads(), 0u);
    EXPECT_EQ(extension().bTrackingRunning, 0u);

    card_->trace().clear();
    ASSERT_EQ(set_frequency(kChannel3).status, STATUS_SUCCESS);
    run_for(3 * hk::kSecond);
    EXPECT_TRUE(demod_bus().empty()) << "no demodulator traffic around the TV frequency";
    EXPECT_EQ(other_threads(), 0u) << "and no new thread outside ATSC";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LeavingAtscTest,
    ::testing::Values(ModeCase{"TvOnlyTunerTypeToTv", 1, KSPROPERTY_TUNER_MODE_TV,
                               "plimtor: Tuner mode TV only supported\n"},
                      ModeCase{"UnknownMode", 5, 4,
                               "plimtor: Tuner Input/Tuner Mode values error\n"},
                      ModeCase{"SwitchToTv", 5, KSPROPERTY_TUNER_MODE_TV,
                               "plimtor: Tuner Input = outside connector, Tuner Mode = TV\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// One reference to the running thread's object, released by the stop.
TEST_F(AtscTest, TheRunningThreadsObjectIsReferencedUntilItsStop) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    EXPECT_EQ(hk::referenced_object_count(), 1u);
    EXPECT_NE(extension().pTrackingThread, nullptr);
    ASSERT_EQ(set_frequency(kChannel27).status, STATUS_SUCCESS);
    EXPECT_EQ(hk::referenced_object_count(), 1u)
        << "the first thread's released, the second's taken";
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    EXPECT_EQ(hk::referenced_object_count(), 0u);
    EXPECT_EQ(extension().pTrackingThread, nullptr);
}

// Without the reference the stop still has the event handshake.
TEST_F(AtscTest, AThreadWhoseObjectCannotBeReferencedIsStillStoppedByTheEvent) {
    start(KSPROPERTY_TUNER_MODE_ATSC);
    hk::fail_object_references(1);
    ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr("plimtor: DemodTrackingThreadInit(): no reference to the thread "
                                 "object\n"));
    EXPECT_EQ(other_threads(), 1u);
    EXPECT_EQ(extension().pTrackingThread, nullptr);
    ASSERT_EQ(set_mode(KSPROPERTY_TUNER_MODE_TV).status, STATUS_SUCCESS);
    EXPECT_THAT(log(), HasSubstr("plimtor: DemodNxtWaveExit after KeWaitForSingleObject\n"));
    EXPECT_EQ(extension().bTrackingRunning, 0u);
}

// In the parallel mode the thread runs on after its signal; the
// uninitialization returns only once it is gone, every time.
TEST_F(AtscTest, InTheParallelModeUninitializationReturnsAfterTheThreadHasEnded) {
    hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        start(KSPROPERTY_TUNER_MODE_ATSC, -1);
        ASSERT_EQ(set_frequency(kChannel14).status, STATUS_SUCCESS);
        run_for((round % 5) * 10 * hk::kMillisecond);
        ASSERT_EQ(adapter_->stop(), STATUS_SUCCESS);
        EXPECT_EQ(other_threads(), 0u);
        EXPECT_EQ(hk::referenced_object_count(), 0u);
        adapter_.reset();
        ldr::UnloadReport report = image_->unload();
        EXPECT_TRUE(report.clean()) << report.message;
        image_.reset();
    }
}

} // namespace
} // namespace tunertest
