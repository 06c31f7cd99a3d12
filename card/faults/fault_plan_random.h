// The fault plans' own random source: SplitMix64, small, fast and the same on
// every platform and library, so a seed names the same failures everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace card {

class FaultRandom {
  public:
    explicit FaultRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1), from the top 53 bits.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // True with probability p.
    bool chance(double p) { return uniform() < p; }

  private:
    std::uint64_t state_;
};

// The seed a fault's generator starts from: its own, or the plan's mixed with
// the fault's place, so that faults sharing the plan's seed still draw apart.
inline std::uint64_t fault_seed(std::optional<std::uint64_t> own, std::uint64_t plan_seed,
                                std::size_t index) {
    if (own)
        return *own;
    return plan_seed ^ (0xD1B54A32D192ED03ull * (static_cast<std::uint64_t>(index) + 1));
}

} // namespace card
