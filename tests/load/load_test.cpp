// Many application threads send property requests to the tuner and the
// crossbar at once, in the parallel mode, while the tuner's tracking thread
// runs and the channel changes. Every request must finish exactly once (the
// class driver stops the run at a second completion, and a request never
// finished would leave its sender waiting: the kernel's deadlock report), in
// the order it arrived at its device, with answers that agree with the
// requests carried out before it; the bus must never be shared inside a
// claim; at most one tracking thread may exist; and the images must unload
// clean. Under ThreadSanitizer a race report fails the run as well.
#include "tests/load/bus_checks.h"
#include "tests/load/load_clients.h"
#include "tests/load/load_machine.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace loadtest {
namespace {

constexpr hk::VirtualTime kSecond = hk::kSecond;

struct LoadCase {
    const char* name;
    ULONG tuner_mode;
    LoadPlan plan;
    bool expect_tracking; // tracking threads run during the load
    bool expect_lock;     // and the demodulator locks at times
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

void expect_none(const std::string& what, const std::vector<std::string>& problems) {
    std::string shown;
    for (std::size_t i = 0; i < problems.size() && i < 5; ++i)
        shown += "\n  " + problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " " << what << " problems:" << shown;
}

// Requests finished by a thread other than the one that sent them: they met
// another request in the driver's queue and waited behind it.
std::map<std::string, std::size_t> queued_behind(const std::vector<SentRequest>& requests) {
    std::map<std::string, std::size_t> count;
    for (const SentRequest& r : requests)
        if (r.reply.completed_by != r.client)
            ++count[r.device];
    return count;
}

std::size_t failed_tunes(const std::vector<SentRequest>& requests) {
    std::size_t failed = 0;
    for (const SentRequest& r : requests)
        failed +=
            r.access && r.access->state == "frequency" && r.access->write && !r.access->took_effect;
    return failed;
}

std::size_t refused_claims(const card::TraceRecorder& trace, const std::string& client) {
    std::size_t refused = 0;
    for (const card::ClaimRecord& c : trace.claims())
        refused +=
            c.bus == card::ClaimBus::I2c && c.client == client && c.open == 1 && c.status != 0;
    return refused;
}

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, EveryRequestFinishesOnceInArrivalOrderWithAnswersThatAgree) {
    const LoadCase& load = GetParam();
    LoadMachine machine({load.tuner_mode});
    ASSERT_EQ(machine.start(), "");
    machine.card().wait_for_answers();
    machine.card().trace().clear();

    LoadResult result = run_load(machine, load.plan);
    const std::vector<SentRequest>& requests = result.requests;

    expect_none("answer", result.answer_problems);
    expect_none("arrival order", arrival_order_problems(requests));
    expect_none("completing thread", completer_problems(requests));
    expect_none("frequency answer",
                state_answer_problems(requests, "tuner", "frequency", result.initial_frequency));
    expect_none("mode answer",
                state_answer_problems(requests, "tuner", "mode", result.initial_mode));
    expect_none("video route answer", state_answer_problems(requests, "crossbar", "video route",
                                                            result.initial_video_route));
    expect_none("audio route answer", state_answer_problems(requests, "crossbar", "audio route",
                                                            result.initial_audio_route));
    EXPECT_EQ(machine.tuner().outstanding_requests(), 0u);
    EXPECT_EQ(machine.crossbar().outstanding_requests(), 0u);

    const card::TraceRecorder& trace = machine.card().trace();
    expect_none("bus holder", bus_holder_problems(trace));
    expect_none("tuner module", pll_problems(trace, requests, machine.chips().tuner->address()));
    expect_none("video-source command", video_command_problems(trace, requests));
    // A tuning request fails only when every attempt of a transfer found the
    // bus taken by the crossbar.
    const std::size_t failed = failed_tunes(requests);
    EXPECT_GE(refused_claims(trace, "tuner"), 16 * failed);

    // The load did make requests meet in both queues.
    auto behind = queued_behind(requests);
    EXPECT_GT(behind["tuner"], 0u);
    EXPECT_GT(behind["crossbar"], 0u);

    const TrackingWatch& tracking = machine.tracking();
    EXPECT_LE(tracking.most_alive(), 1u) << "two tracking threads at once";
    if (load.expect_tracking) {
        EXPECT_GT(tracking.started(), 1u);
    } else {
        EXPECT_EQ(tracking.started(), 0u);
    }
    if (load.expect_lock) {
        EXPECT_GT(result.locked_status_answers, 0u) << "the demodulator never locked";
    }

    expect_none("shutdown", machine.shutdown());
    EXPECT_EQ(tracking.ended(), tracking.started());

    std::cout << load.name << ": " << requests.size() << " requests, " << behind["tuner"]
              << " tuner and " << behind["crossbar"] << " crossbar requests queued behind others, "
              << tracking.started() << " tracking threads, " << result.locked_status_answers
              << " locked status answers, " << failed << " failed tunes, "
              << refused_claims(trace, "tuner") << " refused tuner claims, " << hk::now() / kSecond
              << " s virtual\n";
}

const LoadCase kCases[] = {
    {"TvModeTunerAndCrossbar",
     KSPROPERTY_TUNER_MODE_TV,
     {.duration = 60 * kSecond, .tuner_clients = 3, .crossbar_clients = 3, .burst_tunes = true},
     false,
     false},
    {"TrackingWhileTheChannelChanges",
     KSPROPERTY_TUNER_MODE_ATSC,
     {.duration = 120 * kSecond,
      .tuner_clients = 3,
      .crossbar_clients = 3,
      .channel_change_every = 15 * kSecond},
     true,
     true},
    {"ModeSwitchesTuningAndPagingOutWhileTracking",
     KSPROPERTY_TUNER_MODE_ATSC,
     {.duration = 60 * kSecond,
      .tuner_clients = 2,
      .crossbar_clients = 2,
      .burst_tunes = true,
      .channel_change_every = 7 * kSecond,
      .mode_switch_every = 20 * kSecond,
      .paging_out = true},
     true,
     false},
};

INSTANTIATE_TEST_SUITE_P(Load, LoadTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace loadtest
