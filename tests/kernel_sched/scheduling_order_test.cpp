// The deterministic scheduler: who runs when, on the virtual clock, and the same
// order on every run.
#include "tests/kernel_sched/kernel_fixture.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kernel_test {
namespace {

using Log = std::vector<std::string>;

class SchedulingOrder : public KernelTest {
  protected:
    void note(const std::string& what) { log_.push_back(what + "@" + std::to_string(now_ms())); }
    Log log_;
};

// Two threads with different periods: the clock jumps from one deadline to the
// next, equal deadlines go in the order the threads blocked.
Log run_two_periodic_threads() {
    hk::reset();
    Log log;
    auto note = [&log](const std::string& who) {
        log.push_back(who + "@" + std::to_string(hk::now() / hk::kMillisecond));
    };
    auto periodic = [&](std::string who, LONGLONG period_ms) {
        return [&note, who, period_ms] {
            for (int i = 0; i < 3; ++i) {
                note(who);
                LARGE_INTEGER interval;
                interval.QuadPart = -period_ms * hk::kMillisecond;
                KeDelayExecutionThread(KernelMode, FALSE, &interval);
            }
        };
    };
    hk::SimThread a("a", periodic("a", 10));
    hk::SimThread b("b", periodic("b", 15));
    note("main");
    a.join();
    note("main joined a");
    b.join();
    note("main joined b");
    return log;
}

TEST_F(SchedulingOrder, ThreadsTakeTurnsAtTheirDeadlinesInTheSameOrderOnEveryRun) {
    const Log expected = {"main@0",
                          "a@0",
                          "b@0",
                          "a@10",
                          "b@15",
                          "a@20",
                          "b@30", // a and b are both due at 30; b blocked first
                          "main joined a@30",
                          "main joined b@45"};
    const Log first = run_two_periodic_threads();
    EXPECT_EQ(first, expected);
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(run_two_periodic_threads(), first) << "run " << run;
}

// Many deadlines at once, with ties, and timed waits that leave early because
// their event is set: each thread wakes at its deadline, equal deadlines in
// the order the threads blocked, whatever order the deadlines came in.
TEST_F(SchedulingOrder, ManyDeadlinesEndInTimeOrderTiesByBlockingOrder) {
    struct Sleeper {
        const char* name;
        LONGLONG ms;
    };
    const Sleeper sleepers[] = {{"t0", 30}, {"t1", 10}, {"t2", 20}, {"t3", 10}, {"t4", 40},
                                {"t5", 20}, {"t6", 5},  {"t7", 30}, {"t8", 15}, {"t9", 1}};
    KEVENT early_event, late_event;
    KeInitializeEvent(&early_event, SynchronizationEvent, FALSE);
    KeInitializeEvent(&late_event, SynchronizationEvent, FALSE);
    auto timed_wait = [&](const char* who, KEVENT& event, LONGLONG ms) {
        LARGE_INTEGER timeout;
        timeout.QuadPart = -ms * hk::kMillisecond;
        const NTSTATUS status =
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
        note(std::string(who) + (status == STATUS_SUCCESS ? " set" : " timed out"));
    };
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (const Sleeper& sleeper : sleepers)
        threads.push_back(std::make_unique<hk::SimThread>(sleeper.name, [&, sleeper] {
            sleep_ms(sleeper.ms);
            note(sleeper.name);
        }));
    threads.push_back(
        std::make_unique<hk::SimThread>("early", [&] { timed_wait("early", early_event, 25); }));
    threads.push_back(
        std::make_unique<hk::SimThread>("late", [&] { timed_wait("late", late_event, 35); }));
    sleep_ms(12); // every thread is in its wait by now
    KeSetEvent(&early_event, 0, FALSE);
    for (auto& thread : threads)
        thread->join();
    EXPECT_EQ(log_, (Log{"t9@1", "t6@5", "t1@10", "t3@10", "early set@12", "t8@15", "t2@20",
                         "t5@20", "t0@30", "t7@30", "late timed out@35", "t4@40"}));
}

TEST_F(SchedulingOrder, TenVirtualSecondsBesideA24MsPollCostOnlyAFewHandOvers) {
    auto scenario = [] {
        hk::reset();
        bool done = false;
        int polls = 0;
        LONGLONG woke_at = -1, saw_at = -1;
        hk::SimThread sleeper("sleeper", [&] {
            LARGE_INTEGER ten_seconds;
            ten_seconds.QuadPart = -10 * hk::kSecond;
            KeDelayExecutionThread(KernelMode, FALSE, &ten_seconds);
            woke_at = hk::now() / hk::kMillisecond;
            done = true;
        });
        hk::SimThread poller("poller", [&] {
            while (!done) {
                ++polls;
                LARGE_INTEGER poll;
                poll.QuadPart = -24 * hk::kMillisecond;
                KeDelayExecutionThread(KernelMode, FALSE, &poll);
            }
            saw_at = hk::now() / hk::kMillisecond;
        });
        sleeper.join();
        poller.join();
        return std::vector<LONGLONG>{woke_at, polls, saw_at,
                                     static_cast<LONGLONG>(hk::hand_over_count())};
    };
    const auto first = scenario();
    EXPECT_EQ(first[0], 10'000);
    EXPECT_EQ(first[1], 417); // polls at 0, 24, ..., 9984
    EXPECT_EQ(first[2], 10'008);
    // 417 delays of the poller, but the run changed hands only around the start
    // and the sleeper's wake-up: every other poll just moved the clock.
    EXPECT_LE(first[3], 8);
    EXPECT_EQ(scenario(), first);
}

TEST_F(SchedulingOrder, SettingAnEventDoesNotPreemptTheSetter) {
    KEVENT go;
    KeInitializeEvent(&go, NotificationEvent, FALSE);
    hk::SimThread waiter("waiter", [&] {
        KeWaitForSingleObject(&go, Executive, KernelMode, FALSE, nullptr);
        note("waiter released");
    });
    sleep_ms(1); // lets the waiter start and block
    KeSetEvent(&go, 0, FALSE);
    note("main after set");
    sleep_ms(0); // a zero delay hands the run to the ready waiter
    note("main after yield");
    waiter.join();
    EXPECT_EQ(log_, (Log{"main after set@1", "waiter released@1", "main after yield@1"}));
}

TEST_F(SchedulingOrder, ReadyThreadsRunInTheOrderTheyBecameReady) {
    KEVENT go;
    KeInitializeEvent(&go, NotificationEvent, FALSE);
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (const char* name : {"first", "second", "third"})
        threads.push_back(std::make_unique<hk::SimThread>(name, [&, name] {
            KeWaitForSingleObject(&go, Executive, KernelMode, FALSE, nullptr);
            note(name);
        }));
    sleep_ms(5);
    KeSetEvent(&go, 0, FALSE);
    for (auto& thread : threads)
        thread->join();
    EXPECT_EQ(log_, (Log{"first@5", "second@5", "third@5"}));
}

TEST_F(SchedulingOrder, ALoneDelayOnlyMovesTheClock) {
    for (int i = 0; i < 100'000; ++i)
        hk::spend_time(100 * hk::kMicrosecond);
    EXPECT_EQ(hk::now(), 10 * hk::kSecond);
    EXPECT_EQ(hk::hand_over_count(), 0u);
}

TEST_F(SchedulingOrder, DelaysAreRelativeWhenNegativeAndAbsoluteWhenPositive) {
    struct Case {
        LONGLONG interval;
        hk::VirtualTime expected_after;
    };
    const Case cases[] = {
        {-5 * hk::kMillisecond, 5 * hk::kMillisecond},  // relative from 0
        {20 * hk::kMillisecond, 20 * hk::kMillisecond}, // absolute
        {10 * hk::kMillisecond, 20 * hk::kMillisecond}, // absolute, already past
        {0, 20 * hk::kMillisecond},                     // a yield
        {-1, 20 * hk::kMillisecond + 1},                // one tick
    };
    for (const Case& c : cases) {
        LARGE_INTEGER interval;
        interval.QuadPart = c.interval;
        EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &interval), STATUS_SUCCESS);
        EXPECT_EQ(hk::now(), c.expected_after) << "interval " << c.interval;
    }
}

TEST_F(SchedulingOrder, BusTimeIsTakenAtApcLevelAndLetsOthersRun) {
    FAST_MUTEX bus;
    ExInitializeFastMutex(&bus);
    hk::SimThread other("other", [&] { note("other"); });
    ExAcquireFastMutex(&bus);
    hk::spend_time(3 * hk::kMillisecond); // the other thread runs meanwhile
    note("main");
    ExReleaseFastMutex(&bus);
    other.join();
    EXPECT_EQ(log_, (Log{"other@0", "main@3"}));
}

int g_resets_seen = 0;

TEST_F(SchedulingOrder, ResetPutsTheClockAndTheModeBackAndRunsTheHooks) {
    static const bool hooked = [] {
        hk::on_reset([] { ++g_resets_seen; });
        return true;
    }();
    ASSERT_TRUE(hooked);
    sleep_ms(250);
    hk::set_scheduling_mode(hk::SchedulingMode::Realtime);
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    const int before = g_resets_seen;
    hk::reset();
    EXPECT_EQ(g_resets_seen, before + 1);
    EXPECT_EQ(hk::now(), 0);
    EXPECT_EQ(hk::scheduling_mode(), hk::SchedulingMode::Deterministic);
    EXPECT_EQ(hk::live_thread_count(), 1u);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(SchedulingOrder, TheRealTimeModeKeepsTheOrderAndPacesTheClock) {
    hk::set_scheduling_mode(hk::SchedulingMode::Realtime);
    const auto wall_start = std::chrono::steady_clock::now();
    hk::SimThread a("a", [&] {
        sleep_ms(20);
        note("a");
    });
    sleep_ms(10);
    note("main");
    a.join();
    EXPECT_EQ(log_, (Log{"main@10", "a@20"}));
    // Only a lower bound: 20 virtual milliseconds cannot pass in less wall time.
    EXPECT_GE(std::chrono::steady_clock::now() - wall_start, std::chrono::milliseconds(20));
}

// A host thread that is not simulated itself may start and join simulated
// threads. It runs outside virtual time, so a thread it starts may run (and move
// the clock) before it starts the next one; to start several together it starts
// one that starts the rest, and those take turns among themselves as usual.
TEST(SchedulingFromOutside, AnUnregisteredThreadStartsAndJoinsSimulatedThreads) {
    hk::reset();
    std::vector<std::string> log;
    auto worker = [&log](std::string who, LONGLONG ms) {
        return [&log, who, ms] {
            LARGE_INTEGER interval;
            interval.QuadPart = -ms * hk::kMillisecond;
            KeDelayExecutionThread(KernelMode, FALSE, &interval);
            log.push_back(who + "@" + std::to_string(hk::now() / hk::kMillisecond));
        };
    };
    {
        hk::SimThread starter("starter", [&] {
            hk::SimThread slow("slow", worker("slow", 30));
            hk::SimThread fast("fast", worker("fast", 10));
        });
    }
    EXPECT_EQ(log, (std::vector<std::string>{"fast@10", "slow@30"}));
    {
        hk::SimThread alone("alone", worker("alone", 5));
        alone.join();
    }
    EXPECT_EQ(log.back(), "alone@35");
    EXPECT_FALSE(hk::current_thread_registered());
    EXPECT_EQ(hk::live_thread_count(), 0u);
}

} // namespace
} // namespace kernel_test
