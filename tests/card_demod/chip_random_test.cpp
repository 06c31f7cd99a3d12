// The demodulator model's error counts: a Poisson count is the number of
// uniforms multiplied before their product falls below e^-mean, for whatever
// mean each access asks, in whatever order.
#include "card/chips/demod_chip_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Knuth's count drawn from a copy of the generator as it stands.
std::uint64_t knuth_count(card::DemodRandom copy, double mean) {
    const double limit = std::exp(-mean);
    std::uint64_t count = 0;
    for (double product = copy.unit(); product > limit; product *= copy.unit())
        ++count;
    return count;
}

TEST(DemodRandom, EachSmallMeanGivesKnuthsCountForItselfWhateverCameBefore) {
    card::DemodRandom random(0x1236D0014ull);
    const double means[] = {0.5, 0.5, 2.0, 0.5, 7.5, 7.5, 1e-9, 2.0, 29.0, 0.5};
    std::uint64_t total = 0;
    for (double mean : means) {
        const std::uint64_t expected = knuth_count(random, mean);
        const std::uint64_t count = random.poisson(mean);
        EXPECT_EQ(count, expected) << mean;
        total += count;
    }
    EXPECT_GT(total, 0u);
}

TEST(DemodRandom, NoMeanDrawsNothing) {
    card::DemodRandom random(7);
    card::DemodRandom untouched(7);
    EXPECT_EQ(random.poisson(0.0), 0u);
    EXPECT_EQ(random.poisson(-1.0), 0u);
    EXPECT_EQ(random.unit(), untouched.unit());
}

} // namespace
