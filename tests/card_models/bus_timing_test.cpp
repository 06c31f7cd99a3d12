// Bus time of I2C traffic in virtual time: nine periods a byte, one a
// condition, rounded up to the next 100 ns at a rate whose period is not a
// whole number of them.
#include "card/bus/bus_timing.h"

#include <gtest/gtest.h>

namespace {

struct BusTimeCase {
    unsigned clocks;
    ULONG clock_rate;
    hk::VirtualTime expected;
};

TEST(BusTimingTest, PeriodsInVirtualTime) {
    const BusTimeCase cases[] = {
        {0, card::kI2cFastClock, 0},
        {1, card::kI2cFastClock, 25},   // 2.5 us
        {10, card::kI2cFastClock, 250}, // a start and a byte
        {0, card::kI2cStandardClock, 0},
        {1, card::kI2cStandardClock, 100}, // 10 us
        {11, card::kI2cStandardClock, 1100},
        {1, 300000, 34},  // 33.3 units, rounded up
        {3, 300000, 100}, // exactly 100
        {9, 1, 90000000}, // 9 s at 1 Hz
        {5, 0, 0},        // no clock: no time
    };
    for (const BusTimeCase& c : cases)
        EXPECT_EQ(card::bus_time(c.clocks, c.clock_rate), c.expected)
            << c.clocks << " clocks at " << c.clock_rate << " Hz";
}

TEST(BusTimingTest, OnlyTheTwoStandardRatesAreValid) {
    EXPECT_TRUE(card::valid_clock_rate(card::kI2cStandardClock));
    EXPECT_TRUE(card::valid_clock_rate(card::kI2cFastClock));
    for (const ULONG rate : {0ul, 1ul, 99999ul, 300000ul, 400001ul, 1000000ul})
        EXPECT_FALSE(card::valid_clock_rate(rate)) << rate;
}

} // namespace
