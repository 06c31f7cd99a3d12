// The host kernel's brief mutex as its users see it: one holder at a time
// among many OS threads, whether they find it free, wait a moment for it or
// wait long enough to sleep until it is given back.
#include "platform/kernel/brief_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Case {
    const char* name;
    unsigned threads;
    unsigned rounds;
    std::chrono::microseconds hold; // how long each holder keeps it
};

class BriefMutexTest : public ::testing::TestWithParam<Case> {};

TEST_P(BriefMutexTest, OneHolderAtATimeAndEveryWaiterGetsIt) {
    const Case c = GetParam();
    hk::BriefMutex mutex;
    unsigned inside = 0;       // guarded by the mutex alone
    unsigned long entries = 0; // likewise
    std::atomic<unsigned> overlaps{0};
    auto work = [&] {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < c.threads; ++t)
            threads.emplace_back([&] {
                for (unsigned r = 0; r < c.rounds; ++r) {
                    mutex.lock();
                    if (++inside != 1)
                        overlaps.fetch_add(1, std::memory_order_relaxed);
                    ++entries;
                    if (c.hold.count() != 0)
                        std::this_thread::sleep_for(c.hold);
                    --inside;
                    mutex.unlock();
                }
            });
        for (auto& thread : threads)
            thread.join();
    };
    // A lost wake-up leaves a waiter asleep for good: say so instead of hanging.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "a waiter of the brief mutex was never woken\n");
        std::_Exit(1);
    }
    EXPECT_EQ(overlaps.load(), 0u);
    EXPECT_EQ(entries, static_cast<unsigned long>(c.threads) * c.rounds);
    EXPECT_TRUE(mutex.try_lock()) << "given back by every holder";
    EXPECT_FALSE(mutex.try_lock()) << "held now";
    mutex.unlock();
}

INSTANTIATE_TEST_SUITE_P(
    Holds, BriefMutexTest,
    ::testing::Values(Case{"Moments", 8, 20000, std::chrono::microseconds(0)},
                      // Longer than a waiter tries again: the others sleep in the OS.
                      Case{"LongerThanAWaiterTries", 4, 40, std::chrono::microseconds(2000)}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
