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

// The chip's means: tiny while the signal is good, larger when it is marginal
// or lost, and the whole range up to where the normal approximation takes
// over. Thousands of draws each, so that uniforms close to e^-mean come up,
// where a count decided without the exponential would go wrong first.
TEST(DemodRandom, ManyDrawsGiveKnuthsCountsAndLeaveTheSameSequence) {
    const double means[] = {1e-12, 1e-7, 2.5e-4, 0.01, 0.2, 0.9999, 1.0, 3.0, 29.999};
    for (double mean : means) {
        card::DemodRandom random(0x5EED0000ull + static_cast<std::uint64_t>(mean * 1e6));
        std::uint64_t nonzero = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::uint64_t expected = knuth_count(random, mean);
            const std::uint64_t count = random.poisson(mean);
            ASSERT_EQ(count, expected) << "mean " << mean << ", draw " << i;
            nonzero += count != 0 ? 1 : 0;
        }
        // A later draw tells whether the generator moved on exactly as Knuth's would.
        card::DemodRandom replay(0x5EED0000ull + static_cast<std::uint64_t>(mean * 1e6));
        for (int i = 0; i < 20000; ++i)
            replay.poisson(mean);
        EXPECT_EQ(random.unit(), replay.unit()) << mean;
        if (mean >= 0.01) {
            EXPECT_GT(nonzero, 0u) << mean;
        }
    }
}

// Means that change at every access, as the time between accesses does.
TEST(DemodRandom, ChangingTinyMeansGiveKnuthsCounts) {
    card::DemodRandom random(0xD0D0ull);
    std::uint64_t total = 0;
    for (int i = 0; i < 50000; ++i) {
        const double mean = 1e-3 * (1 + i % 97) / 97.0;
        const std::uint64_t expected = knuth_count(random, mean);
        const std::uint64_t count = random.poisson(mean);
        ASSERT_EQ(count, expected) << "mean " << mean << ", draw " << i;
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
