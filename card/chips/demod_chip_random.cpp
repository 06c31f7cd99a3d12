#include "card/chips/demod_chip_random.h"

#include <cmath>

namespace card {

double DemodRandom::unit() {
    // The top 53 bits make an exactly representable double in [0, 1).
    return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0);
}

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

std::uint64_t DemodRandom::poisson(double mean) {
    if (!(mean > 0.0))
        return 0;
    if (mean < 30.0) {
        // Knuth: multiply uniforms until the product falls below e^-mean.
        if (mean != limit_mean_) {
            limit_ = std::exp(-mean);
            limit_mean_ = mean;
        }
        const double limit = limit_;
        std::uint64_t count = 0;
        double product = unit();
        while (product > limit) {
            ++count;
            product *= unit();
        }
        return count;
    }
    // Large means: the normal approximation is plenty for a saturating counter.
    const double draw = std::round(mean + std::sqrt(mean) * normal());
    return draw <= 0.0 ? 0 : static_cast<std::uint64_t>(draw);
}

} // namespace card
