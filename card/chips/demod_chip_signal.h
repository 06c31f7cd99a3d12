// Whether the chip holds the station, and the measurements it shows: the
// lock, the raw quality and the segment error count. The model keeps no
// thread: it is told of every register access and reads the signal then.
//
// The chip locks when acquisition runs, the station's modulation is the one
// the mode register and rate word select, the signal is above its threshold
// (and has been for the lock time, counted from the program's soft reset), an
// analog co-channel station is rejected by the co-channel filter, and no
// moving echo is breaking the lock: under an equalizer word that does not
// track motion, a moving echo drops the lock for a while every period.
#pragma once

#include "card/chips/demod_chip_program.h"
#include "card/chips/demod_chip_random.h"
#include "card/chips/demod_chip_types.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace card {

struct DemodVerdict {
    bool running = false; // acquisition runs on a recognized program
    bool usable = false;  // the input could be locked by a suitable program
    bool suits = false;   // the set-up suits the station
    bool dropout = false; // a moving echo breaks the lock just now
    bool locked = false;
    std::optional<hk::VirtualTime> lock_at; // when lock came (or comes) in this run
};

// What the model makes of an input, the same at every access while the input
// holds: worked out once per input rather than at every bus byte.
struct DemodInputFacts {
    bool usable = false; // above its threshold, with a modulation the chip knows
    DemodFamily needed = DemodFamily::None;
    double threshold_db = std::numeric_limits<double>::infinity();
    bool moving_echo = false; // a moving echo strong enough to disturb the lock
};

class DemodSignal {
  public:
    explicit DemodSignal(const DemodChipSettings& settings) : settings_(settings) {}

    // The core came out of its soft reset (or the chip woke): a new acquisition.
    void restart(hk::VirtualTime now, const DemodInput& input);
    // A register access at `now`: follows the input and counts errors since
    // the last one. Returns the verdict at `now` after it.
    // `facts` are facts(input). `situation` names the input and the
    // configuration: the caller changes it whenever either may have changed,
    // so that a verdict worked out once holds for the whole stretch of time
    // in which nothing else can change it.
    // `config` is asked for only when the verdict must be worked out again:
    // a callable returning the configuration.
    template <typename Config>
    const DemodVerdict& observe(hk::VirtualTime now, const DemodInput& input,
                                const DemodInputFacts& facts, Config&& config,
                                std::optional<hk::VirtualTime> run_at, std::uint64_t situation,
                                DemodRandom& random) {
        // The drivers read the chip byte after byte in a stretch in which
        // nothing changes: then only the error count moves on.
        if (!holds(now, facts.usable, run_at, situation))
            work_out(now, input, facts, config(), run_at, situation);
        count_errors(now, random);
        return stretch_.verdict;
    }

    DemodVerdict verdict(hk::VirtualTime now, const DemodInput& input,
                         const DemodConfiguration& config,
                         std::optional<hk::VirtualTime> run_at) const;

    // The raw quality a latch takes now: an error power, 0x7FFF without lock.
    std::uint16_t quality_raw(const DemodVerdict& verdict, const DemodInput& input,
                              DemodRandom& random) const;

    // Errors since the last take, saturating at 255; the count starts over.
    std::uint8_t take_errors();
    std::uint64_t pending_errors() const { return errors_; }

    DemodInputFacts facts(const DemodInput& input) const;
    bool usable(const DemodInput& input) const;
    double threshold_db(DemodModulation modulation) const;
    hk::VirtualTime lock_time(const DemodInput& input) const;
    double errors_per_second(const DemodVerdict& verdict, const DemodInput& input) const;
    std::optional<hk::VirtualTime> good_since() const { return good_since_; }

  private:
    // Whether the verdict kept holds at `now` for this input and set-up, with
    // nothing to follow: the signal still as usable as it was.
    bool holds(hk::VirtualTime now, bool usable, std::optional<hk::VirtualTime> run_at,
               std::uint64_t situation) const {
        const Stretch& s = stretch_;
        return s.valid && s.situation == situation && usable == good_since_.has_value() &&
               s.run_at == run_at && now >= s.span.from && now < s.span.until;
    }
    // Follows the input's usability and works the verdict out again.
    void work_out(hk::VirtualTime now, const DemodInput& input, const DemodInputFacts& facts,
                  const DemodConfiguration& config, std::optional<hk::VirtualTime> run_at,
                  std::uint64_t situation);
    // The errors since the last access at the kept stretch's rate: drawn at
    // every access at which time moved, so the random sequence is the same
    // however the verdict was found.
    void count_errors(hk::VirtualTime now, DemodRandom& random) {
        if (now <= last_count_)
            return;
        const double mean = stretch_.errors_per_second * seconds_since_count(now);
        errors_ = std::min(kErrorCap, errors_ + random.poisson(mean));
        last_count_ = now;
    }
    double seconds_since_count(hk::VirtualTime now) const {
        return static_cast<double>(now - last_count_) / static_cast<double>(hk::kSecond);
    }
    static constexpr std::uint64_t kErrorCap = 1u << 20;

    // The times around `now` between which the verdict stays what it is at
    // `now` while input, configuration and the time good since stay: [from, until).
    struct Span {
        hk::VirtualTime from = std::numeric_limits<hk::VirtualTime>::min();
        hk::VirtualTime until = std::numeric_limits<hk::VirtualTime>::max();
    };

    // verdict() for an input whose facts are already known; `span`, when
    // given, is set to how long it holds.
    DemodVerdict verdict_for(hk::VirtualTime now, const DemodInput& input,
                             const DemodInputFacts& facts, const DemodConfiguration& config,
                             std::optional<hk::VirtualTime> run_at, Span* span = nullptr) const;
    double errors_per_second(const DemodVerdict& verdict, const DemodInput& input,
                             const DemodInputFacts& facts) const;

    // The locked error rate for the last signal to noise it was asked for:
    // the same at every access while the signal holds.
    double rate_for_margin(double margin) const;

    // lock_time() for the last modulation and signal to noise it was asked
    // for: asked at every access while the signal holds.
    hk::VirtualTime lock_time_of(const DemodInput& input) const;

    // The verdict and error rate observe() last worked out, with what they
    // were worked out for and the stretch of time they hold in: before the
    // lock time, or between two edges of a dropout, access after access finds
    // the same.
    struct Stretch {
        bool valid = false;
        std::uint64_t situation = 0;
        std::optional<hk::VirtualTime> run_at;
        Span span;
        DemodVerdict verdict;
        double errors_per_second = 0.0;
    };

    const DemodChipSettings& settings_;
    Stretch stretch_;
    mutable DemodModulation timed_modulation_ = DemodModulation::None;
    mutable double timed_snr_db_ = std::numeric_limits<double>::quiet_NaN();
    mutable hk::VirtualTime timed_lock_time_ = 0;
    mutable double rated_margin_ = std::numeric_limits<double>::quiet_NaN();
    mutable double rate_ = 0.0;
    std::optional<hk::VirtualTime> good_since_;
    hk::VirtualTime last_count_ = 0;
    std::uint64_t errors_ = 0;
};

} // namespace card
