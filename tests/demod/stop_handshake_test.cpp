// The library between two threads: the tracking thread inside NxtStart and a
// request thread that asks for the lock status and ends the operation through
// the loss hook, the way the tuner driver stops its tracking thread.
#include "tests/demod/demod_fixture.h"

#include <atomic>

namespace demodtest {
namespace {

struct HandshakeCase {
    const char* name;
    hk::SchedulingMode mode;
    ULONG modFormat;
    USHORT trackingTimeMs;
    // The loop ends within one period plus one poll of the stop.
    hk::VirtualTime bound;
};

class StopHandshakeTest : public DemodTest, public ::testing::WithParamInterface<HandshakeCase> {
  protected:
    void TearDown() override {
        DemodTest::TearDown();
        hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
    }
};

TEST_P(StopHandshakeTest, TrackingReturnsSoonAfterTheLossHook) {
    const HandshakeCase& c = GetParam();
    hk::set_scheduling_mode(c.mode);
    SetUpLibrary();
    chip().thread_filter.clear();
    NxtContext.trackingTimeMs = c.trackingTimeMs;
    // A clean channel under either program.
    chip().readers[0x5E] = [] { return std::uint8_t(0x08); };
    chip().readers[0xB1] = [] { return std::uint8_t(0x02); };
    chip().regs[0x01] = c.modFormat == MOD_FORMAT_8VSB ? 0x13 : 0x01;

    std::atomic<hk::VirtualTime> ended{0};
    NxtChannel channel = {c.modFormat, 0x2249, 0, 0, 0, 0};
    TunerDeviceExtension* device = ext;
    hk::SimThread tracking("tracker", [&] {
        NxtStart(device, NXT_MODE_TRACK, &channel);
        ended = hk::now();
    });

    // The request thread meanwhile asks for the status without the mutex.
    LARGE_INTEGER second;
    second.QuadPart = -10'000'000;
    KeDelayExecutionThread(KernelMode, FALSE, &second);
    EXPECT_EQ(NxtIsLocked(ext), 1);
    KeDelayExecutionThread(KernelMode, FALSE, &second);
    hk::VirtualTime stopAt = hk::now();
    NxtOnChannelLoss();
    tracking.join();

    EXPECT_GT(ended.load(), stopAt - 1);
    EXPECT_LE(ended.load() - stopAt, c.bound);
    EXPECT_EQ(NxtContext.stopRequest, 0);
    EXPECT_EQ(count_lines("Exiting NxtStart()"), 1);
    // Nobody was left waiting on the library mutex.
    EXPECT_EQ(NxtContext.startMutex.Count, 1);
    // The tracking thread's accesses all ran under the mutex.
    for (const Event& e : chip().events()) {
        if (e.thread == "tracker" && (e.kind == EventKind::Read || e.kind == EventKind::Write)) {
            ASSERT_EQ(e.irql, APC_LEVEL);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StopHandshakeTest,
    ::testing::Values(HandshakeCase{"Vsb", hk::SchedulingMode::Deterministic, MOD_FORMAT_8VSB, 250,
                                    250 * hk::kMillisecond},
                      HandshakeCase{"VsbLongPeriod", hk::SchedulingMode::Deterministic,
                                    MOD_FORMAT_8VSB, 4464, 4464 * hk::kMillisecond},
                      HandshakeCase{"Qam256", hk::SchedulingMode::Deterministic, MOD_FORMAT_QAM256,
                                    250, 100 * hk::kMillisecond},
                      HandshakeCase{"Qam64", hk::SchedulingMode::Deterministic, MOD_FORMAT_QAM64,
                                    250, 100 * hk::kMillisecond},
                      HandshakeCase{"VsbParallel", hk::SchedulingMode::Parallel, MOD_FORMAT_8VSB,
                                    250, 250 * hk::kMillisecond},
                      HandshakeCase{"Qam64Parallel", hk::SchedulingMode::Parallel, MOD_FORMAT_QAM64,
                                    250, 100 * hk::kMillisecond}),
    [](const auto& info) { return std::string(info.param.name); });

// The tuner driver's cycle of operation codes on a clean 8VSB channel, ended
// from the request thread the way the driver ends its tracking thread.
TEST_F(DemodTest, TrackingCycleRunsUntilTheStopAndLeavesTheLibraryReusable) {
    SetUpLibrary();
    chip().thread_filter.clear();
    chip().readers[0x5E] = [] { return std::uint8_t(0x08); };

    std::atomic<int> stopTracking{0};
    std::atomic<int> starts{0};
    NxtChannel channel = {};
    TunerDeviceExtension* device = ext;
    hk::SimThread tracking("tracker", [&] {
        static const ULONG cycle[] = {NXT_MODE_TERR, NXT_MODE_TRACK, NXT_MODE_TERR, NXT_MODE_DIRECT,
                                      NXT_MODE_TRACK};
        for (;;) {
            for (ULONG mode : cycle) {
                if (stopTracking)
                    return;
                NxtStart(device, mode, &channel);
                starts++;
            }
        }
    });

    LARGE_INTEGER wait;
    wait.QuadPart = -5 * 10'000'000LL;
    KeDelayExecutionThread(KernelMode, FALSE, &wait);
    stopTracking = 1;
    NxtOnChannelLoss();
    tracking.join();

    // ConfigTerr locked and measured, then trackVSB ran until the stop.
    EXPECT_EQ(starts.load(), 2);
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_8VSB);
    EXPECT_EQ(channel.eqWord, 0x2252u); // 0x2249 raised by the clean signal
    EXPECT_EQ(NxtContext.stopRequest, 0);
    EXPECT_EQ(NxtContext.startMutex.Count, 1);
}

} // namespace
} // namespace demodtest
