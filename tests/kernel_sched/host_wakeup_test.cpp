// How a host's OS thread waits for the run: only a release lets it go on, a
// warning that its turn is near never does (whether it sleeps or watches), a
// warning is given once until the host takes a wake-up, and releases are
// counted, none lost however they meet the waits.
#include "platform/kernel/scheduling/host_wakeup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using hk::detail::HostWakeup;
using namespace std::chrono_literals;

TEST(HostWakeup, AWarningNeverLetsTheHostGoOnAndIsGivenOnceUntilATake) {
    for (const bool may_watch : {false, true}) {
        SCOPED_TRACE(may_watch ? "watching first" : "sleeping at once");
        HostWakeup wakeup;
        std::atomic<int> taken{0};
        std::thread host([&] {
            for (int i = 0; i < 2; ++i) {
                wakeup.acquire(may_watch);
                taken.fetch_add(1);
            }
        });
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(wakeup.warm());
        EXPECT_FALSE(wakeup.warm()) << "warned twice before a take";
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(taken.load(), 0) << "a warning let the host go on";
        wakeup.release();
        while (taken.load() == 0)
            std::this_thread::yield();
        // The take ended the warning: the next turn may be warned again.
        EXPECT_TRUE(wakeup.warm());
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(taken.load(), 1);
        wakeup.release();
        host.join();
        EXPECT_EQ(taken.load(), 2);
    }
}

TEST(HostWakeup, EveryReleaseIsTakenOnceWhicheverComesFirst) {
    constexpr int kRounds = 20000;
    HostWakeup wakeup;
    std::atomic<int> taken{0};
    std::thread host([&] {
        for (int i = 0; i < kRounds; ++i) {
            wakeup.acquire(i % 2 == 0);
            taken.fetch_add(1);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        if (i % 3 == 0)
            wakeup.warm();
        wakeup.release();
        if (i % 7 == 0)
            std::this_thread::yield();
    }
    host.join();
    EXPECT_EQ(taken.load(), kRounds);
    EXPECT_TRUE(wakeup.warm()) << "a warning outlived the last take";
}

} // namespace
