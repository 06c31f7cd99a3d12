// The drivers' everyday work under each bus and GPIO fault at each of its
// occurrences: tuning in TV mode, tuning and tracking in ATSC mode, a channel
// change while the tracking runs, crossbar routes with each kind of audio
// hardware, and the devices' stop. Each fault is tried once (the drivers'
// retries should absorb it) and as a bus broken from its n-th occurrence on
// for several whole transfers. Whatever fails, nothing may crash or trip a kernel check, every
// request is finished once, the stop leaves the bus free and nothing
// allocated, the status the user gets tells the truth about the hardware,
// and once the fault is gone the same work succeeds again.
#include "tests/faults/card_rig.h"

#include "app/machine/fault_arming.h"
#include "card/chips/audio_switch.h"
#include "platform/include/ks_types.h"
#include "platform/kernel/debug/debug_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using card::ClientFunction;
using card::FaultPlan;
using card::FaultTrigger;
using faulttest::CardRig;
using faulttest::RigEnd;
using faulttest::RigSettings;

// The occurrences tried, until one no longer fires: every one of the first
// transfer's attempts, then the first and second attempt of later transfers
// (the drivers retry a transfer up to 16 times), which keeps the matrix fast
// while it still reaches every transfer of the short scenarios.
const std::vector<std::uint64_t> kOccurrences = {1,  2,  3,  4,  5,  6,  7,  8,   12,  16,
                                                 17, 18, 32, 33, 48, 64, 65, 128, 256, 512};
// Virtual time of tracking after an ATSC frequency: one pass of the tracking
// thread (TrackingTimeMilliSec 250) and the status it leaves.
constexpr hk::VirtualTime kTracking = 300 * hk::kMillisecond;
// Virtual time after which the tracking of a station has settled: its first
// acquisition (a 1.2 s lock vote, then the tap measurement that no stop
// interrupts) is over and the thread polls the status every tracking period.
// A channel change from there stops the thread within one period, so the
// occurrences counted from the change fall on the change itself (the stop,
// the PLL writes, the new acquisition) and not on the old thread's tap reads.
constexpr hk::VirtualTime kSettled = 2 * hk::kSecond;

constexpr ULONG kTvChannel3 = 61250000;
constexpr ULONG kChannel14 = 471250000; // digital stations of the built-in air
constexpr ULONG kChannel27 = 549250000;

constexpr ULONG kSvideo = 0, kTunerVideo = 1, kTunerAudio = 3, kLineAudio = 4;
constexpr ULONG kVideoOut = 0, kAudioOut = 1;

// ---------------------------------------------------------------- fault kinds

struct FaultKind {
    const char* name;
    bool on_i2c; // an I2C transfer, which the drivers retry as a whole
    std::function<card::FaultSite(std::optional<ClientFunction>)> site;
};

const std::vector<FaultKind>& fault_kinds() {
    static const std::vector<FaultKind> kinds = {
        {"i2c_open_refused", true,
         [](auto client) {
             return card::BusOpenFault{card::ClaimBus::I2c, card::OpenFailure::Refused,
                                       card::kInjectedFaultCode, client};
         }},
        {"i2c_open_status", true,
         [](auto client) {
             return card::BusOpenFault{card::ClaimBus::I2c, card::OpenFailure::Status,
                                       card::kInjectedFaultCode, client};
         }},
        {"nack_address", true,
         [](auto client) {
             return card::I2cNoAckFault{card::I2cByte::Address, std::nullopt, client};
         }},
        {"nack_register", true,
         [](auto client) {
             return card::I2cNoAckFault{card::I2cByte::Register, std::nullopt, client};
         }},
        {"nack_data", true,
         [](auto client) {
             return card::I2cNoAckFault{card::I2cByte::Data, std::nullopt, client};
         }},
        {"gpio_open_refused", false,
         [](auto client) {
             return card::BusOpenFault{card::ClaimBus::Gpio, card::OpenFailure::Refused,
                                       card::kInjectedFaultCode, client};
         }},
        {"gpio_write", false,
         [](auto client) {
             return card::GpioAccessFault{card::GpioOperation::Write, card::kInjectedFaultCode,
                                          client};
         }},
    };
    return kinds;
}

// ---------------------------------------------------------------- scenarios

// What the user and the hardware saw of one run of a scenario.
struct Seen {
    std::vector<NTSTATUS> statuses; // of the requests, in order
    std::uint32_t lo_frequency = 0; // the tuner module's oscillator afterwards
    bool demod_locked = false;
    ULONG audio_route = 0;
    std::string audio; // what a listener hears
    std::string log;
};

// One run under a fault: whether it fired, its form and where it started.
struct Trial {
    bool fired = false;
    bool persistent = false;
    std::uint64_t at = 1;
    const FaultKind* kind = nullptr;
};

// A broken bus fails this many events in a row: three whole transfers with
// all their attempts, after which the bus works again (an unending failure
// would only repeat the same answer for the rest of the run, at length).
constexpr std::uint64_t kBrokenEvents = 48;

struct Scenario {
    const char* name;
    RigSettings settings;
    std::optional<ClientFunction> client;  // the faults' client; both when unset
    std::function<void(CardRig&)> prepare; // before the plan is armed
    std::function<Seen(CardRig&)> act;     // under the plan
    // How the driver must answer, next to the same work without faults.
    std::function<void(const Seen&, const Seen& clean, const Trial&)> judge;
    // The plan stays armed through the devices' stop and the unload.
    bool at_stop = false;
    // Tuning and tracking in ATSC mode cost more real time (every acquisition
    // of a station ends in a tap measurement of some 8000 bus accesses, run
    // in full by the card model): those run in a test of their own.
    bool long_running = false;
};

Seen observe(CardRig& rig) {
    Seen seen;
    if (rig.chips().tuner)
        seen.lo_frequency = rig.chips().tuner->lo_frequency();
    if (rig.chips().demod)
        seen.demod_locked = rig.chips().demod->locked();
    seen.audio = card::describe(card::card_audio_output(rig.card()));
    seen.log = hk::debug_text();
    return seen;
}

Seen tune_and_track(CardRig& rig, ULONG hz, hk::VirtualTime tracking) {
    Seen seen;
    seen.statuses.push_back(rig.set_frequency(hz).status);
    rig.run_for(tracking);
    KSPROPERTY_TUNER_STATUS_S status{};
    seen.statuses.push_back(rig.tuner_status(status).status);
    Seen after = observe(rig);
    after.statuses = seen.statuses;
    return after;
}

Seen routes(CardRig& rig) {
    Seen seen;
    seen.statuses.push_back(rig.set_route(kTunerAudio, kAudioOut).status);
    seen.statuses.push_back(rig.set_route(kLineAudio, kAudioOut).status);
    seen.statuses.push_back(rig.set_route(kSvideo, kVideoOut).status);
    ULONG input = 0;
    seen.statuses.push_back(rig.get_route(kAudioOut, input).status);
    Seen after = observe(rig);
    after.statuses = seen.statuses;
    after.audio_route = input;
    return after;
}

bool says(const Seen& seen, const char* text) {
    return seen.log.find(text) != std::string::npos;
}

// A frequency request: the status is that of the PLL write. A single lost
// transfer is retried; a bus that stays broken from the first PLL write on
// fails the request; success means the tuner module holds the frequency.
void judge_tuning(const Seen& seen, const Seen& clean, const Trial& t) {
    const NTSTATUS tuned = seen.statuses[0];
    EXPECT_TRUE(tuned == STATUS_SUCCESS || tuned == STATUS_UNSUCCESSFUL) << std::hex << tuned;
    if (tuned == STATUS_SUCCESS)
        EXPECT_EQ(seen.lo_frequency, clean.lo_frequency) << "success is a tuned module";
    else
        EXPECT_TRUE(says(seen, "I2C write failed setting")) << seen.log;
    if (!t.fired || (!t.persistent && t.kind->on_i2c)) {
        EXPECT_EQ(tuned, STATUS_SUCCESS);
    }
}

void judge_tv(const Seen& seen, const Seen& clean, const Trial& t) {
    judge_tuning(seen, clean, t);
    // The PLL write is the request's first transfer: broken through all its
    // attempts, the request fails.
    if (t.fired && t.persistent && t.at == 1 && t.kind->on_i2c) {
        EXPECT_EQ(seen.statuses[0], STATUS_UNSUCCESSFUL);
        EXPECT_EQ(seen.lo_frequency, 0u) << "the module was never tuned";
    }
    EXPECT_EQ(seen.statuses[1], STATUS_SUCCESS) << "the status query answers";
}

void judge_atsc(const Seen& seen, const Seen& clean, const Trial& t) {
    judge_tuning(seen, clean, t);
    EXPECT_EQ(seen.statuses[1], STATUS_SUCCESS) << "the status query answers";
    if (!t.fired || (!t.persistent && t.kind->on_i2c)) {
        EXPECT_EQ(seen.demod_locked, clean.demod_locked) << "a lost transfer costs no lock";
    }
}

// The crossbar takes the route whatever its audio hardware answers: a failed
// BTSC or switch write is reported in the debugger, not to the application.
void judge_routes(const Seen& seen, const Seen& clean, const Trial&) {
    for (NTSTATUS status : seen.statuses)
        EXPECT_EQ(status, STATUS_SUCCESS) << std::hex << status;
    EXPECT_EQ(seen.audio_route, kLineAudio);
    EXPECT_EQ(clean.audio_route, kLineAudio);
}

// The stop under the fault: the devices give back the bus and the GPIO block
// and everything they allocated, and the stop succeeds (expect_sound).
void judge_stop(const Seen&, const Seen&, const Trial&) {}

const std::vector<Scenario>& scenarios() {
    auto none = [](CardRig&) {};
    auto nothing = [](CardRig&) { return Seen{}; };
    static const std::vector<Scenario> list = {
        {"TvTuning", RigSettings{1, std::nullopt, true}, ClientFunction::Tuner, none,
         [](CardRig& rig) { return tune_and_track(rig, kTvChannel3, 200 * hk::kMillisecond); },
         judge_tv},
        {"AtscTuningAndTracking", RigSettings{16, std::nullopt, true}, ClientFunction::Tuner, none,
         [](CardRig& rig) { return tune_and_track(rig, kChannel14, kTracking); }, judge_atsc, false,
         true},
        {"AtscChannelChange", RigSettings{16, std::nullopt, true}, ClientFunction::Tuner,
         [](CardRig& rig) {
             ASSERT_EQ(rig.set_frequency(kChannel14).status, STATUS_SUCCESS);
             rig.run_for(kSettled);
         },
         [](CardRig& rig) { return tune_and_track(rig, kChannel27, kTracking); }, judge_atsc, false,
         true},
        {"RoutesGpioSwitch", RigSettings{1, 0, false}, ClientFunction::Crossbar, none, routes,
         judge_routes},
        {"RoutesBtsc", RigSettings{1, 1, false}, ClientFunction::Crossbar, none, routes,
         judge_routes},
        {"RoutesNoAudio", RigSettings{1, 2, false}, ClientFunction::Crossbar, none, routes,
         judge_routes},
        {"Stop", RigSettings{16, 1, true}, std::nullopt,
         [](CardRig& rig) {
             ASSERT_EQ(rig.set_frequency(kChannel14).status, STATUS_SUCCESS);
             ASSERT_EQ(rig.set_route(kTunerAudio, kAudioOut).status, STATUS_SUCCESS);
             rig.run_for(kTracking);
         },
         nothing, judge_stop, true},
    };
    return list;
}

// What every run must leave, whatever failed.
void expect_sound(const RigEnd& end) {
    EXPECT_EQ(end.tuner_stop, STATUS_SUCCESS);
    EXPECT_EQ(end.crossbar_stop, STATUS_SUCCESS);
    EXPECT_EQ(end.outstanding, 0u) << "every request was finished";
    EXPECT_EQ(end.threads_left, 0u) << "no driver thread outlived its device";
    for (const ldr::UnloadReport& unload : end.unloads)
        EXPECT_TRUE(unload.clean()) << unload.message;
    EXPECT_FALSE(end.i2c_claimed) << "the bus is free";
    EXPECT_FALSE(end.gpio_claimed) << "the GPIO block is free";
}

Seen run_without_faults(const Scenario& scenario) {
    CardRig rig(scenario.settings);
    scenario.prepare(rig);
    Seen seen = scenario.act(rig);
    expect_sound(rig.finish());
    return seen;
}

// Each scenario's run without faults, made once for all the fault kinds.
const Seen& clean_run(std::size_t index) {
    static std::vector<std::optional<Seen>> runs(scenarios().size());
    if (!runs[index])
        runs[index] = run_without_faults(scenarios()[index]);
    return *runs[index];
}

struct MatrixParam {
    std::size_t scenario;
    std::size_t kind;
    bool persistent;
};

class ScenarioMatrix : public ::testing::TestWithParam<MatrixParam> {};

TEST_P(ScenarioMatrix, FailsHonestlyAndRecovers) {
    const Scenario& scenario = scenarios()[GetParam().scenario];
    const FaultKind& kind = fault_kinds()[GetParam().kind];
    const bool persistent = GetParam().persistent;
    const Seen& clean = clean_run(GetParam().scenario);
    ASSERT_TRUE(std::all_of(clean.statuses.begin(), clean.statuses.end(),
                            [](NTSTATUS s) { return s == STATUS_SUCCESS; }));

    std::uint64_t last = 0;
    for (std::uint64_t n : kOccurrences) {
        last = n;
        SCOPED_TRACE(std::string(kind.name) +
                     (persistent ? " from occurrence " : " at occurrence ") + std::to_string(n));
        CardRig rig(scenario.settings);
        ASSERT_TRUE(rig.started());
        scenario.prepare(rig);
        hk::clear_debug_log();
        FaultPlan plan;
        plan.add(kind.site(scenario.client), FaultTrigger::nth(n, persistent ? kBrokenEvents : 1));
        machine::apply_fault_plan(rig.card(), plan);

        Seen seen = scenario.act(rig);
        if (scenario.at_stop) {
            RigEnd end = rig.finish();
            expect_sound(end);
            if (end.faults_fired == 0 || HasFailure())
                break;
            continue;
        }
        const bool fired = !machine::fired_faults(rig.card()).empty();
        scenario.judge(seen, clean, Trial{fired, persistent, n, &kind});

        machine::clear_fault_plan(rig.card());
        Seen again = scenario.act(rig);
        for (NTSTATUS status : again.statuses)
            EXPECT_EQ(status, STATUS_SUCCESS) << "works again once the fault is gone";
        EXPECT_EQ(again.lo_frequency, clean.lo_frequency);
        EXPECT_EQ(again.demod_locked, clean.demod_locked);
        EXPECT_EQ(again.audio, clean.audio);
        expect_sound(rig.finish());
        if (!fired || HasFailure())
            break;
    }
    RecordProperty("last_occurrence", static_cast<int>(last));
}

#ifndef FAULT_MATRIX_LONG_RUNNING
#define FAULT_MATRIX_LONG_RUNNING 0
#endif

std::vector<MatrixParam> matrix() {
    std::vector<MatrixParam> params;
    for (std::size_t s = 0; s < scenarios().size(); ++s)
        if (scenarios()[s].long_running == (FAULT_MATRIX_LONG_RUNNING != 0))
            for (std::size_t k = 0; k < fault_kinds().size(); ++k)
                for (bool persistent : {false, true})
                    params.push_back({s, k, persistent});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Matrix, ScenarioMatrix, ::testing::ValuesIn(matrix()),
                         [](const auto& info) {
                             return std::string(scenarios()[info.param.scenario].name) + "_" +
                                    fault_kinds()[info.param.kind].name +
                                    (info.param.persistent ? "_FromN" : "_AtN");
                         });

} // namespace
