// Which ready thread the deterministic mode runs next. Seed 0 keeps the ready
// line's own order (first ready, first run). Any other seed explores: odd
// seeds give each thread a random priority and lower the running one's at a
// few random change points, as probabilistic concurrency testing (PCT) does,
// finding bugs that need a few specific orderings; even seeds choose
// uniformly at random at every hand-over (a random walk). The same seed
// gives the same choices, so the same run, every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace hk {

// The seed in force from the next kernel reset (or boot) on. The default is
// TVCARD_SCHEDULE_SEED from the environment, else 0.
void set_schedule_seed(std::uint64_t seed);
std::uint64_t schedule_seed();

} // namespace hk

namespace hk::detail {

class SchedulePolicy {
  public:
    // Starts the choices of one run afresh under the seed in force.
    void restart();
    // The position in the ready line (of `count` threads, their ids given by
    // `id_at`) of the thread to run next.
    template <typename IdAt>
    std::size_t choose(std::size_t count, IdAt id_at) {
        if (seed_ == 0 || count <= 1)
            return 0;
        ++step_;
        if (seed_ % 2 == 0)
            return static_cast<std::size_t>(next() % count);
        std::size_t best = 0;
        std::uint64_t best_priority = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t priority = priority_of(id_at(i));
            if (i == 0 || priority > best_priority) {
                best = i;
                best_priority = priority;
            }
        }
        // At a change point the chosen thread drops below every other: the
        // ordering PCT needs a few of to reach a bug.
        for (std::size_t c = 0; c < kChangePoints; ++c)
            if (change_points_[c] == step_)
                priorities_[id_at(best)] = kChangePoints - c;
        return best;
    }

  private:
    static constexpr std::size_t kChangePoints = 3;
    // Change points fall among this many first choices: a scenario's
    // interesting hand-overs come early, around start-up and the first commands.
    static constexpr std::uint64_t kChangeHorizon = 200;

    std::uint64_t next();
    std::uint64_t priority_of(std::uint64_t id);

    std::uint64_t seed_ = 0;
    std::uint64_t state_ = 0;
    std::uint64_t step_ = 0;
    std::uint64_t change_points_[kChangePoints] = {};
    std::unordered_map<std::uint64_t, std::uint64_t> priorities_;
};

} // namespace hk::detail
