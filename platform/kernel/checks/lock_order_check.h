// The check every fast mutex and spin lock acquisition makes. Both halves
// have a short common case that is inlined into the acquisitions: the name of
// a lock the thread met lately, and a thread that holds no named lock.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hk::detail {

// Counts changes to the names (explicit names given, symbol names forgotten,
// a reset): a name a thread remembers from an earlier count is not used.
[[gnu::visibility("hidden")]] extern std::atomic<std::uint64_t> lock_names_generation;

struct RememberedLockName {
    const void* lock = nullptr;
    std::uint64_t generation = 0;
    const std::string* name = nullptr;
};

// The last few names this OS thread was given. Plain data in the static TLS
// block (see t_current_thread): read with no look-up call and no guard.
struct RememberedLockNames {
    std::array<RememberedLockName, 4> names;
    std::size_t next = 0;
};
[[gnu::visibility(
    "hidden")]] extern constinit thread_local RememberedLockNames t_remembered_lock_names
    [[gnu::tls_model("initial-exec")]];

// The tables, for a lock not remembered under `generation`; remembers it.
[[gnu::visibility("hidden")]] const std::string& look_up_lock_name(const void* lock,
                                                                   std::uint64_t generation);

// The name of `lock` as lock_name gives it, kept for the life of the process:
// a held lock carries it at the cost of a pointer.
inline const std::string& interned_lock_name(const void* lock) {
    // Read before the tables: a change made meanwhile leaves what is
    // remembered under an old count, so it is never used.
    const std::uint64_t generation = lock_names_generation.load(std::memory_order_acquire);
    for (const RememberedLockName& entry : t_remembered_lock_names.names)
        if (entry.lock == lock && entry.generation == generation)
            return *entry.name;
    return look_up_lock_name(lock, generation);
}

// The declared order against every named lock `self` holds.
[[gnu::visibility("hidden")]] void check_against_held_locks(const Thread* self, const void* lock,
                                                            const std::string& name,
                                                            const char* call);

// Stops the run when `self` may not take the lock `name` (at `lock`) now: an
// innermost lock is held, or a held lock is declared after this one.
inline void check_lock_order(const Thread* self, const void* lock, const std::string& name,
                             const char* call) {
    // Only a named lock the thread holds can be out of order; most
    // acquisitions come with none held, and leave after this one look.
    for (const HeldLevel& level : self->levels)
        if (level.kind != LevelKind::Raise && !level.name->empty()) {
            check_against_held_locks(self, lock, name, call);
            return;
        }
}

} // namespace hk::detail
