// The table that finds a dispatcher object's waiter queue by its address,
// checked against a plain map through long runs of adds and removals at the
// loads the table runs at, where neighbouring entries share runs of slots:
// every queue is found with its own waiters, and no removed one is found.
#include "platform/kernel/scheduling/waiter_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using hk::detail::Thread;
using hk::detail::WaiterQueue;
using hk::detail::WaiterTable;

// Object addresses scattered over a block, as events on many stacks and heaps are.
struct Objects {
    alignas(64) unsigned char block[1 << 16];
    std::uint64_t state = 12345;
    std::uint64_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    }
    const void* pick() { return &block[next() % sizeof block & ~std::uint64_t{7}]; }
};

Thread* fake_waiter(const void* object) {
    return reinterpret_cast<Thread*>(reinterpret_cast<std::uintptr_t>(object) ^ 0x5A5A0);
}

void expect_same(WaiterTable& table, const std::map<const void*, Thread*>& model,
                 const std::string& when) {
    ASSERT_EQ(table.size(), model.size()) << when;
    for (const auto& [object, waiter] : model) {
        WaiterQueue* queue = table.find(object);
        ASSERT_NE(queue, nullptr) << when;
        ASSERT_EQ(queue->object, object) << when;
        ASSERT_EQ(queue->first, waiter) << when;
    }
}

TEST(WaiterTable, FindsEveryQueueAndNoRemovedOneThroughGrowthAndChurn) {
    struct Case {
        const char* what;
        std::size_t most; // queues at once
        int steps;
    };
    for (const Case c : {Case{"a few", 8, 2000}, Case{"up to three quarters of 64", 47, 6000},
                         Case{"grown to hundreds", 700, 8000}}) {
        auto objects = std::make_unique<Objects>();
        WaiterTable table;
        std::map<const void*, Thread*> model;
        std::vector<const void*> present;
        for (int step = 0; step < c.steps; ++step) {
            const std::string when = std::string(c.what) + ", step " + std::to_string(step);
            const bool add =
                present.size() < c.most && (present.empty() || objects->next() % 3 != 0);
            if (add) {
                const void* object = objects->pick();
                WaiterQueue& queue = table.find_or_add(object);
                if (model.count(object) == 0) {
                    ASSERT_EQ(queue.first, nullptr) << when;
                    queue.first = queue.last = fake_waiter(object);
                    model[object] = queue.first;
                    present.push_back(object);
                }
            } else {
                const std::size_t at = objects->next() % present.size();
                const void* object = present[at];
                present[at] = present.back();
                present.pop_back();
                WaiterQueue* queue = table.find(object);
                ASSERT_NE(queue, nullptr) << when;
                table.erase(*queue);
                model.erase(object);
                ASSERT_EQ(table.find(object), nullptr) << when;
            }
            expect_same(table, model, when);
        }
        table.clear();
        for (const auto& [object, waiter] : model)
            EXPECT_EQ(table.find(object), nullptr) << c.what;
    }
}

} // namespace
