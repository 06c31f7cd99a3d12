// The tuner and the crossbar share the card's I2C bus through the capture
// driver's claims only. A transfer whose claim is refused tries again at
// once, up to 16 times, so every attempt falls inside the other client's
// claim, which lasts a whole message: a viewer's channel change fails because
// the capture application was routing the audio at that moment, and under
// load the tracking thread's measurement of the taps reads nothing but
// refusals. With a short wait after a refused claim the attempts would
// outlast the other client's message.
#include "tests/load/load_machine.h"
#include "tests/load/pending_request.h"

#include <gtest/gtest.h>

namespace loadtest {
namespace {

constexpr ULONG kChannel3 = 61250000;
constexpr ULONG kTunerAudio = 3;
constexpr ULONG kAudioOutput = 1;

TEST(BusSharingTest, AChannelChangeWhileTheCrossbarProgramsTheAudioSucceeds) {
    GTEST_SKIP() << "fails until a refused I2C claim is followed by a wait before the next "
                    "attempt (shared/bti2c.cpp, the attempt loops of I2CRead, I2CWrite, "
                    "I2CWriteRegister and I2CReadRegister): all 16 attempts now fall inside "
                    "the crossbar's claim";
    LoadMachine machine(
        {.tuner_mode = KSPROPERTY_TUNER_MODE_TV, .scheduling = hk::SchedulingMode::Deterministic});
    ASSERT_EQ(machine.start(), "");

    sc::Reply tuned;
    hk::SimThread viewer("viewer", [&] {
        KSPROPERTY_TUNER_FREQUENCY_S tune{};
        tune.Frequency = kChannel3;
        tuned =
            PendingRequest::set(machine.tuner(), PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, tune)
                .wait();
    });
    KSPROPERTY_CROSSBAR_ROUTE_S route{};
    route.IndexInputPin = kTunerAudio;
    route.IndexOutputPin = kAudioOutput;
    sc::Reply routed = PendingRequest::set(machine.crossbar(), PROPSETID_VIDCAP_CROSSBAR,
                                           KSPROPERTY_CROSSBAR_ROUTE, route)
                           .wait();
    viewer.join();

    EXPECT_EQ(routed.status, STATUS_SUCCESS);
    EXPECT_EQ(tuned.status, STATUS_SUCCESS);
    EXPECT_EQ(machine.chips().tuner->reception().tuned_frequency, kChannel3);
    std::vector<std::string> problems = machine.shutdown();
    EXPECT_TRUE(problems.empty()) << problems.front();
}

} // namespace
} // namespace loadtest
