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

    // Uniform in [0, 1).
    double unit();
    // Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * unit(); }
    // Uniform integer in [-limit, limit]; 0 when limit <= 0.
    int jitter(int limit);
    // A Poisson count with the given mean (0 for a mean <= 0).
    std::uint64_t poisson(double mean);

  private:
    double normal();

    std::mt19937_64 engine_;
    // e^-mean for the last small mean asked: while the signal holds, the
    // chip asks the same mean at access after access.
    double limit_mean_ = 0.0;
    double limit_ = 1.0;
};

} // namespace card
