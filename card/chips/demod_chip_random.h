// The demodulator model's source of randomness: tap jitter, the turning phase
// of moving echoes, quality jitter and error counts. A 64-bit Mersenne Twister
// (whose sequence the C++ standard fixes) with our own draws on top, so a
// given seed gives the same run on every standard library.
#pragma once

#include <cstdint>
#include <random>

namespace card {

class DemodRandom {
  public:
    explicit DemodRandom(std::uint64_t seed) : engine_(seed) {}

    void reseed(std::uint64_t seed) { engine_.seed(seed); }

    // Uniform in [0, 1). In line, as the error count below: the chip draws
    // one at nearly every bus byte.
    double unit() {
        // The top 53 bits make an exactly representable double in [0, 1).
        return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0);
    }
    // Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * unit(); }
    // Uniform integer in [-limit, limit]; 0 when limit <= 0.
    int jitter(int limit);
    // A Poisson count with the given mean (0 for a mean <= 0).
    std::uint64_t poisson(double mean) {
        if (!(mean > 0.0))
            return 0;
        if (mean >= kSmallMeanLimit)
            return poisson_large(mean);
        // Knuth's count (see poisson_small) is 0 when the first uniform is at
        // most e^-mean. The chip's means are tiny: the first uniform is nearly
        // always below 1 - mean, which is below e^-mean, and the count is 0
        // without the exponential. The margin covers the rounding of both
        // sides, so the answer and the draws are exactly Knuth's.
        const double first = unit();
        if (first <= 1.0 - mean - kBelowLimitMargin)
            return 0;
        return poisson_small(mean, first);
    }

  private:
    static constexpr double kSmallMeanLimit = 30.0;
    // 2^-50: four units in the last place of 1, more than 1 - mean and the
    // exponential can be off by together.
    static constexpr double kBelowLimitMargin = 1.0 / 1125899906842624.0;

    // Knuth: multiply uniforms until the product falls below e^-mean; `first`
    // is the first of them, drawn already.
    std::uint64_t poisson_small(double mean, double first);
    // The normal approximation, for means of kSmallMeanLimit and more.
    std::uint64_t poisson_large(double mean);
    double normal();

    std::mt19937_64 engine_;
    // e^-mean for the last small mean asked: while the signal holds, the
    // chip asks the same mean at access after access.
    double limit_mean_ = 0.0;
    double limit_ = 1.0;
};

} // namespace card
