#include "platform/kernel/scheduling/schedule_policy.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace hk {

namespace {

std::uint64_t seed_from_environment() {
    const char* text = std::getenv("TVCARD_SCHEDULE_SEED");
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end != nullptr && *end == '\0' ? value : 0;
}

std::atomic<std::uint64_t>& seed_in_force() {
    static std::atomic<std::uint64_t> seed{seed_from_environment()};
    return seed;
}

} // namespace

void set_schedule_seed(std::uint64_t seed) {
    seed_in_force().store(seed);
}

std::uint64_t schedule_seed() {
    return seed_in_force().load();
}

} // namespace hk

namespace hk::detail {

void SchedulePolicy::restart() {
    seed_ = schedule_seed();
    state_ = seed_;
    step_ = 0;
    priorities_.clear();
    for (std::uint64_t& point : change_points_)
        point = 1 + next() % kChangeHorizon;
}

// splitmix64: small, fast and the same on every platform.
std::uint64_t SchedulePolicy::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A thread's priority is drawn when it is first seen, above every value a
// change point gives.
std::uint64_t SchedulePolicy::priority_of(std::uint64_t id) {
    auto found = priorities_.find(id);
    if (found == priorities_.end())
        found = priorities_.emplace(id, kChangePoints + 1 + next() % (1u << 30)).first;
    return found->second;
}

} // namespace hk::detail
