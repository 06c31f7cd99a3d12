// The ring a trace keeps each kind of record in: the newest records in their
// order through wrapping, a lowered or raised capacity, and a clear.
#include "card/trace/record_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> contents(const card::RecordRing<int>& ring) {
    std::vector<int> out;
    for (std::size_t i = 0; i < ring.size(); ++i)
        out.push_back(ring[i]);
    return out;
}

struct RingCase {
    const char* name;
    std::size_t capacity;
    int pushes;               // 1, 2, 3 ... pushed in that order
    std::size_t new_capacity; // then set, 0 for none
    int more;                 // then pushed on from pushes + 1
    std::vector<int> kept;
    int dropped; // by the pushes and the new capacity
};

class RecordRingCases : public ::testing::TestWithParam<RingCase> {};

TEST_P(RecordRingCases, KeepsTheNewestInOrder) {
    const RingCase& c = GetParam();
    card::RecordRing<int> ring;
    ring.set_capacity(c.capacity);
    int dropped = 0;
    int next = 1;
    for (int i = 0; i < c.pushes; ++i)
        dropped += ring.push_back(next++) ? 1 : 0;
    if (c.new_capacity != 0)
        dropped += static_cast<int>(ring.set_capacity(c.new_capacity));
    for (int i = 0; i < c.more; ++i)
        dropped += ring.push_back(next++) ? 1 : 0;
    EXPECT_EQ(contents(ring), c.kept);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_LE(ring.size(), ring.capacity());
}

INSTANTIATE_TEST_SUITE_P(
    Rings, RecordRingCases,
    ::testing::Values(RingCase{"NotFull", 4, 3, 0, 0, {1, 2, 3}, 0},
                      RingCase{"Wrapped", 3, 7, 0, 0, {5, 6, 7}, 4},
                      RingCase{"NoCapacity", 0, 2, 0, 0, {}, 2},
                      RingCase{"LoweredAfterWrapping", 4, 6, 2, 1, {6, 7}, 5},
                      RingCase{"RaisedAfterWrapping", 3, 5, 5, 3, {4, 5, 6, 7, 8}, 3},
                      RingCase{"JustFull", 3, 3, 0, 0, {1, 2, 3}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordRing, ClearedAfterWrappingItFillsAgainInOrder) {
    card::RecordRing<int> ring;
    ring.set_capacity(3);
    for (int i = 1; i <= 5; ++i)
        ring.push_back(i);
    ring.pop_front();
    EXPECT_EQ(contents(ring), (std::vector<int>{4, 5}));
    ring.clear();
    EXPECT_TRUE(ring.empty());
    for (int i = 10; i <= 14; ++i)
        ring.push_back(i);
    EXPECT_EQ(contents(ring), (std::vector<int>{12, 13, 14}));
    EXPECT_EQ(ring.front(), 12);
    EXPECT_EQ(ring.back(), 14);
}

TEST(RecordRing, FindsTheFirstRecordPastAPointAcrossTheWrap) {
    card::RecordRing<int> ring;
    ring.set_capacity(5);
    for (int i = 1; i <= 8; ++i)
        ring.push_back(i * 10); // keeps 40 .. 80, wrapped
    for (const auto& [above, index] :
         std::vector<std::pair<int, std::size_t>>{{0, 0}, {40, 1}, {55, 2}, {79, 4}, {80, 5}})
        EXPECT_EQ(ring.partition_point([above](int r) { return r <= above; }), index) << above;
}

} // namespace
