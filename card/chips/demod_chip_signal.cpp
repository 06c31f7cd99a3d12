#include "card/chips/demod_chip_signal.h"

#include <algorithm>
#include <cmath>

namespace card {

double DemodSignal::threshold_db(DemodModulation modulation) const {
    switch (modulation) {
    case DemodModulation::Vsb8:
        return settings_.vsb_threshold_db;
    case DemodModulation::Qam64:
        return settings_.qam64_threshold_db;
    case DemodModulation::Qam256:
        return settings_.qam256_threshold_db;
    default:
        return INFINITY;
    }
}

DemodInputFacts DemodSignal::facts(const DemodInput& input) const {
    DemodInputFacts f;
    f.needed = demod_family_for(input.modulation);
    f.threshold_db = threshold_db(input.modulation);
    f.usable = input.present && f.needed != DemodFamily::None && input.snr_db >= f.threshold_db;
    f.moving_echo =
        std::any_of(input.echoes.begin(), input.echoes.end(), [&](const DemodEcho& echo) {
            return echo.moving && std::fabs(echo.amplitude) >= settings_.moving_echo_min_amplitude;
        });
    return f;
}

bool DemodSignal::usable(const DemodInput& input) const {
    return facts(input).usable;
}

hk::VirtualTime DemodSignal::lock_time(const DemodInput& input) const {
    const hk::VirtualTime base = input.modulation == DemodModulation::Vsb8
                                     ? settings_.vsb_lock_time
                                     : settings_.qam_lock_time;
    if (settings_.marginal_margin_db <= 0.0)
        return base;
    const double margin = input.snr_db - threshold_db(input.modulation);
    const double closeness = std::clamp(1.0 - margin / settings_.marginal_margin_db, 0.0, 1.0);
    return base + static_cast<hk::VirtualTime>(
                      std::llround(closeness * static_cast<double>(settings_.marginal_lock_extra)));
}

hk::VirtualTime DemodSignal::lock_time_of(const DemodInput& input) const {
    if (input.modulation != timed_modulation_ || input.snr_db != timed_snr_db_) {
        timed_lock_time_ = lock_time(input);
        timed_modulation_ = input.modulation;
        timed_snr_db_ = input.snr_db;
    }
    return timed_lock_time_;
}

void DemodSignal::restart(hk::VirtualTime now, const DemodInput& input) {
    stretch_.valid = false;
    good_since_.reset();
    if (usable(input))
        good_since_ = now;
    last_count_ = now;
    errors_ = 0;
}

DemodVerdict DemodSignal::verdict(hk::VirtualTime now, const DemodInput& input,
                                  const DemodConfiguration& config,
                                  std::optional<hk::VirtualTime> run_at) const {
    return verdict_for(now, input, facts(input), config, run_at);
}

DemodVerdict DemodSignal::verdict_for(hk::VirtualTime now, const DemodInput& input,
                                      const DemodInputFacts& facts,
                                      const DemodConfiguration& config,
                                      std::optional<hk::VirtualTime> run_at, Span* span) const {
    if (span != nullptr)
        *span = Span{};
    DemodVerdict v;
    v.running = run_at.has_value() && config.family != DemodFamily::None;
    v.usable = facts.usable;
    const DemodFamily needed = facts.needed;
    v.suits = config.family != DemodFamily::None && config.family == needed &&
              (needed != DemodFamily::Vsb || !input.cochannel || config.cochannel_filter);
    if (!v.running || !v.usable || !v.suits || !good_since_)
        return v;

    v.lock_at = std::max(*good_since_ + lock_time_of(input), *run_at);
    if (now < *v.lock_at) {
        if (span != nullptr)
            span->until = *v.lock_at;
        return v;
    }
    if (span != nullptr)
        span->from = *v.lock_at;
    // A moving echo breaks the lock unless the equalizer word tracks motion.
    if (needed == DemodFamily::Vsb && settings_.dropout_period > 0 && facts.moving_echo &&
        !equalizer_word_tracks_motion(config.equalizer_word)) {
        const hk::VirtualTime period = settings_.dropout_period;
        const hk::VirtualTime held = period - settings_.dropout_length; // locked part
        const hk::VirtualTime into_period = (now - *v.lock_at) % period;
        v.dropout = into_period >= held;
        if (span != nullptr) {
            const hk::VirtualTime period_start = now - into_period;
            span->from =
                v.dropout ? period_start + std::max<hk::VirtualTime>(held, 0) : period_start;
            span->until = v.dropout ? period_start + period : period_start + held;
        }
    }
    v.locked = !v.dropout;
    return v;
}

double DemodSignal::errors_per_second(const DemodVerdict& verdict, const DemodInput& input) const {
    return errors_per_second(verdict, input, facts(input));
}

double DemodSignal::errors_per_second(const DemodVerdict& verdict, const DemodInput& input,
                                      const DemodInputFacts& facts) const {
    if (!verdict.running)
        return 0.0;
    if (!verdict.locked)
        return settings_.unlocked_errors_per_second;
    return rate_for_margin(input.snr_db - facts.threshold_db);
}

double DemodSignal::rate_for_margin(double margin) const {
    if (margin != rated_margin_) {
        const double decade = settings_.error_decade_db > 0.0 ? settings_.error_decade_db : 1.0;
        rate_ = settings_.errors_per_second_at_threshold * std::pow(10.0, -margin / decade);
        rated_margin_ = margin;
    }
    return rate_;
}

void DemodSignal::work_out(hk::VirtualTime now, const DemodInput& input,
                           const DemodInputFacts& facts, const DemodConfiguration& config,
                           std::optional<hk::VirtualTime> run_at, std::uint64_t situation) {
    if (!facts.usable) {
        if (good_since_) {
            good_since_.reset();
            stretch_.valid = false;
        }
    } else if (!good_since_) {
        good_since_ = now;
        stretch_.valid = false;
    }

    Stretch& s = stretch_;
    if (!s.valid || s.situation != situation || s.run_at != run_at || now < s.span.from ||
        now >= s.span.until) {
        s.verdict = verdict_for(now, input, facts, config, run_at, &s.span);
        s.errors_per_second = errors_per_second(s.verdict, input, facts);
        s.situation = situation;
        s.run_at = run_at;
        s.valid = true;
    }
}

std::uint16_t DemodSignal::quality_raw(const DemodVerdict& verdict, const DemodInput& input,
                                       DemodRandom& random) const {
    if (!verdict.locked)
        return 0x7FFF;
    const double power = settings_.quality_reference_raw *
                         std::pow(10.0, (settings_.quality_reference_db - input.snr_db) / 10.0);
    const double jittered =
        power * (1.0 + random.uniform(-settings_.quality_jitter, settings_.quality_jitter));
    return static_cast<std::uint16_t>(std::clamp(std::lround(jittered), 0L, 0x7FFFL));
}

std::uint8_t DemodSignal::take_errors() {
    const std::uint8_t count = static_cast<std::uint8_t>(std::min<std::uint64_t>(errors_, 255));
    errors_ = 0;
    return count;
}

} // namespace card
