#include "card/chips/demod_chip_random.h"

#include <cmath>

namespace card {

int DemodRandom::jitter(int limit) {
    if (limit <= 0)
        return 0;
    const auto span = static_cast<std::uint64_t>(2 * limit + 1);
    return static_cast<int>(engine_() % span) - limit;
}

double DemodRandom::normal() {
    // Box-Muller; 1 - unit() keeps the logarithm away from 0.
    const double u = 1.0 - unit();
    const double v = unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

std::uint64_t DemodRandom::poisson_small(double mean, double first) {
    if (mean != limit_mean_) {
        limit_ = std::exp(-mean);
        limit_mean_ = mean;
    }
    const double limit = limit_;
    std::uint64_t count = 0;
    double product = first;
    while (product > limit) {
        ++count;
        product *= unit();
    }
    return count;
}

std::uint64_t DemodRandom::poisson_large(double mean) {
    // Large means: the normal approximation is plenty for a saturating counter.
    const double draw = std::round(mean + std::sqrt(mean) * normal());
    return draw <= 0.0 ? 0 : static_cast<std::uint64_t>(draw);
}

} // namespace card
