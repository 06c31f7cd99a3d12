// Both drivers on the card under many schedules: each scenario (the drivers
// started together, application threads on the tuner and the crossbar at
// once, channel changes racing the tracking thread, a switch to TV and an
// unload during acquisition, each also under a fault plan) runs once per
// schedule seed, in a process of its own so that a bug check or a deadlock
// report ends only that run. Each run must end with a clean shutdown (no
// leak, nothing left running), every request answered, never more than one
// tracking thread, and no write to the tuner while one runs. The first failure stops the scenario
// with its seed, the command that replays it, and its trace kept.
#include "app/ksclient/filter.h"
#include "app/ksclient/tuner.h"
#include "app/machine/machine.h"
#include "card/trace/trace_recorder.h"
#include "card/trace/trace_writers.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr ULONG kChannel14 = 471250000;
constexpr ULONG kChannel27 = 549250000;
constexpr ULONG kChannel45 = 657250000;
constexpr ULONG kChannel3 = 61250000;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// What one run found wrong; empty when nothing.
class Findings {
  public:
    void add(const std::string& what) {
        if (text_.empty())
            text_ = what;
    }
    void status(const char* call, NTSTATUS status, bool faults) {
        if (!faults && !NT_SUCCESS(status)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
            add(std::string(call) + " answered " + hex);
        }
    }
    // At most the threads the scenario started, the machine's own and one
    // tracking thread may live at any time.
    void threads(std::size_t allowed) {
        const std::size_t live = hk::live_thread_count();
        if (live > allowed)
            add(std::to_string(live) + " simulated threads live, at most " +
                std::to_string(allowed) + " may (two tracking threads?)");
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

struct Run {
    bool faults = false;
    Findings findings;
    std::size_t allowed_threads = 0;
};

// The tracking threads' lives as the tuner driver tells them (its trace lines
// at debug level 0), placed among the bus records by the trace's sequence
// numbers: no PLL write may fall inside one, and no two may overlap.
class TrackingWatch {
  public:
    explicit TrackingWatch(const card::TraceRecorder* trace) : trace_(trace) {}
    void see(const hk::DebugRecord& r) {
        if (r.text == "PsCreateSystemThread(): DemodTrackingThread successful\n") {
            if (++alive_ > 1)
                problem_ = "two tracking threads at once";
            lives_.push_back({trace_->last_seq(), UINT64_MAX});
        } else if (r.text == "Demod Tracking Thread killed\n") {
            --alive_;
            for (auto& life : lives_)
                if (life.second == UINT64_MAX) {
                    life.second = trace_->last_seq();
                    break;
                }
        }
    }
    // The first PLL write (to 0xC2) made while a tracking thread lived.
    std::string check(const card::TraceRecorder& trace, bool expect_tracking) const {
        if (!problem_.empty())
            return problem_;
        if (expect_tracking && lives_.empty())
            return "no tracking thread started: the watch sees nothing";
        for (const card::I2cTransactionRecord& t : trace.transactions()) {
            if ((t.address & 0xFE) != 0xC2 || t.read)
                continue;
            for (const auto& [from, to] : lives_)
                if (t.seq > from && t.seq <= to)
                    return "the tuner written (transaction " + std::to_string(t.seq) +
                           ") while a tracking thread ran";
        }
        return {};
    }

  private:
    const card::TraceRecorder* trace_;
    int alive_ = 0;
    std::string problem_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lives_;
};

void tune_atsc(Run& run, ULONG hz) {
    const auto tuner = ks::Tuner::find_first();
    if (!tuner) {
        run.findings.add("no tuner filter");
        return;
    }
    run.findings.status("set_mode(ATSC)", tuner->set_mode(KSPROPERTY_TUNER_MODE_ATSC).status,
                        run.faults);
    run.findings.threads(run.allowed_threads);
    run.findings.status("set_frequency", tuner->set_frequency(hz).status, run.faults);
    run.findings.threads(run.allowed_threads);
}

void tune_tv(Run& run, ULONG hz) {
    const auto tuner = ks::Tuner::find_first();
    if (!tuner)
        return;
    run.findings.status("set_mode(TV)", tuner->set_mode(KSPROPERTY_TUNER_MODE_TV).status,
                        run.faults);
    run.findings.status("set_frequency", tuner->set_frequency(hz).status, run.faults);
    run.findings.threads(run.allowed_threads);
}

void read_status(Run& run, int times) {
    const auto tuner = ks::Tuner::find_first();
    for (int i = 0; tuner && i < times; ++i) {
        run.findings.status("status", tuner->status().status, run.faults);
        run.findings.threads(run.allowed_threads);
    }
}

void crossbar_calls(Run& run, int times) {
    std::vector<ks::Filter> crossbars = ks::find_filters(KSCATEGORY_CROSSBAR);
    if (crossbars.empty()) {
        run.findings.add("no crossbar filter");
        return;
    }
    for (int i = 0; i < times; ++i) {
        auto caps = crossbars[0].get<KSPROPERTY_CROSSBAR_CAPS_S>(PROPSETID_VIDCAP_CROSSBAR,
                                                                 KSPROPERTY_CROSSBAR_CAPS);
        run.findings.status("crossbar caps", caps.status, run.faults);
        run.findings.threads(run.allowed_threads);
    }
}

// Runs the bodies as simulated application threads at once and waits for them.
void at_once(Run& run, std::vector<std::function<void()>> bodies) {
    run.allowed_threads = hk::live_thread_count() + bodies.size() + 1;
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        threads.push_back(
            std::make_unique<hk::SimThread>("app " + std::to_string(i), std::move(bodies[i])));
    for (auto& thread : threads)
        thread->join();
}

struct Scenario {
    const char* name;
    std::function<void(Run&)> body;
    bool tunes_atsc = true; // a tracking thread must then have started
};

const Scenario kScenarios[] = {
    {"BothDriversStartTogether", [](Run&) {}, false},
    {"TwoTunerThreadsAndACrossbarThread",
     [](Run& run) {
         at_once(run, {[&] {
                           tune_atsc(run, kChannel14);
                           tune_atsc(run, kChannel27);
                       },
                       [&] { read_status(run, 3); }, [&] { crossbar_calls(run, 3); }});
     }},
    {"ChannelChangesRaceTheTrackingThread",
     [](Run& run) {
         at_once(run, {[&] { tune_atsc(run, kChannel14); },
                       [&] {
                           tune_atsc(run, kChannel45);
                           tune_atsc(run, kChannel27);
                       }});
     }},
    {"TvDuringAcquisition",
     [](Run& run) {
         at_once(run, {[&] { tune_atsc(run, kChannel27); }, [&] { tune_tv(run, kChannel3); }});
     },
     false}, // TV may come between the ATSC mode and its frequency: no tracking then
    {"UnloadDuringAcquisition",
     [](Run& run) {
         at_once(run, {[&] { tune_atsc(run, kChannel14); }, [&] { crossbar_calls(run, 1); }});
         // Shut down at once: the tracking thread is still acquiring.
     }},
};

// A plan of faults that may fire anywhere: lost bytes on the tuner's and the
// demodulator's addresses, now and then. Its own seed stays the same, so that
// what differs between runs is the schedule.
card::FaultPlan scattered_faults() {
    constexpr std::uint64_t seed = 7;
    card::FaultPlan plan;
    plan.seed = seed;
    card::I2cNoAckFault tuner_data;
    tuner_data.byte = card::I2cByte::Data;
    tuner_data.device = 0xC2;
    card::I2cNoAckFault demod_address;
    demod_address.device = 0x14;
    plan.add(tuner_data, card::FaultTrigger::random(0.05, seed));
    plan.add(demod_address, card::FaultTrigger::random(0.05, seed + 1));
    return plan;
}

// One run in a child process; its findings on standard error and its trace
// in `trace`. Exit status 0 when clean.
[[noreturn]] void run_child(const Scenario& scenario, bool faults, std::uint64_t seed,
                            const std::filesystem::path& trace) {
    machine::MachineOptions options;
    options.schedule_seed = seed;
    if (faults)
        options.faults = scattered_faults();
    Run run;
    run.faults = faults;
    std::string problem;
    std::unique_ptr<TrackingWatch> watch;
    options.debug_level = 0;
    options.debug_sink = [&watch](const hk::DebugRecord& r) {
        if (watch)
            watch->see(r);
    };
    {
        machine::Machine machine(options);
        watch = std::make_unique<TrackingWatch>(&machine.card().trace());
        scenario.body(run);
        machine::ShutdownReport report = machine.shutdown();
        std::ofstream out(trace, std::ios::binary);
        card::write_jsonl_trace(out, machine.card().trace());
        problem = run.findings.text();
        if (problem.empty())
            problem = watch->check(machine.card().trace(), scenario.tunes_atsc && !faults);
        if (problem.empty() && !report.problems.empty())
            problem = "shutdown: " + report.problems[0];
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const Scenario* scenario;
    bool faults;
};

class Explore : public ::testing::TestWithParam<Case> {};

TEST_P(Explore, EverySeedRunsCleanly) {
    const Case c = GetParam();
    const std::string name = std::string(c.scenario->name) + (c.faults ? "UnderFaults" : "");
    const std::uint64_t first = env_number("EXPLORE_FIRST_SEED", 1);
    const std::uint64_t count = env_number("EXPLORE_SEEDS", 12);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("explore-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::set<std::string> traces;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const std::filesystem::path trace = dir / (name + "-" + std::to_string(seed) + ".jsonl");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            run_child(*c.scenario, c.faults, seed, trace);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "scenario " << name << ", seed " << seed << " failed ("
                          << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "exit " + std::to_string(WEXITSTATUS(status)))
                          << "); replay: EXPLORE_FIRST_SEED=" << seed
                          << " EXPLORE_SEEDS=1 explore_tests --gtest_filter='*/" << name
                          << "'; its trace, when written: " << trace;
            return; // the trace stays
        }
        traces.insert(file_text(trace));
        std::filesystem::remove(trace);
    }
    std::filesystem::remove_all(dir);
    std::printf("explore: %s: seeds %llu..%llu, %zu distinct traces\n", name.c_str(),
                static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + count - 1), traces.size());
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Scenario& s : kScenarios)
        for (bool faults : {false, true})
            cases.push_back({&s, faults});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Explore, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                             return std::string(info.param.scenario->name) +
                                    (info.param.faults ? "UnderFaults" : "");
                         });

} // namespace
