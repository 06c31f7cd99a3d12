#include "card/chips/demod_chip_taps.h"

#include <algorithm>
#include <cmath>

namespace card {

namespace {

constexpr int kTapMin = -2048;
constexpr int kTapMax = 2047;
constexpr std::uint8_t kShiftedMainIndex = 0x17;

int clamp_tap(long value) {
    return static_cast<int>(std::clamp<long>(value, kTapMin, kTapMax));
}

} // namespace

std::array<std::uint8_t, 3> encode_tap(const DemodTapAnswer& answer) {
    const unsigned bits = static_cast<unsigned>(clamp_tap(answer.value)) & 0x0FFFu;
    return {answer.position, static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits & 0xFF)};
}

const DemodTaps::Group* DemodTaps::group_of(std::uint8_t index, int* slot,
                                            std::size_t* group_number) {
    static const Group kGroupTable[kGroups] = {
        {0x00, 23, 0, 47, false},  {0x40, 32, 48, 175, true}, {0x60, 16, 176, 271, true},
        {0x70, 8, 272, 399, true}, {0x78, 8, 400, 527, true},
    };
    for (std::size_t i = 0; i < kGroups; ++i) {
        const Group& group = kGroupTable[i];
        if (index >= group.first_index && index < group.first_index + group.slots) {
            *slot = index - group.first_index;
            *group_number = i;
            return &group;
        }
    }
    return nullptr;
}

int DemodTaps::echo_position(const DemodEcho& echo) const {
    return kDemodMainTap + static_cast<int>(std::lround(echo.delay_us * settings_.taps_per_us));
}

std::vector<DemodTaps::Tap> DemodTaps::candidates(const DemodInput& input) const {
    std::vector<Tap> taps;
    taps.push_back({kDemodMainTap - 1, Source::Main43, -1, INFINITY});
    taps.push_back({kDemodMainTap, Source::Main44, -1, INFINITY});
    for (std::size_t i = 0; i < input.echoes.size(); ++i) {
        const DemodEcho& echo = input.echoes[i];
        const int position = echo_position(echo);
        const double strength = std::fabs(echo.amplitude);
        if (echo.moving) {
            taps.push_back({position, Source::EchoInPhase, static_cast<int>(i), strength});
            taps.push_back({position + 1, Source::EchoQuadrature, static_cast<int>(i), strength});
        } else {
            taps.push_back({position, Source::Echo, static_cast<int>(i), strength});
        }
    }
    return taps;
}

// The taps of one group in index order: the strongest sources in its range,
// then evenly spread idle taps, all sorted by position.
std::vector<DemodTaps::Tap> DemodTaps::layout(const Group& group, bool shifted,
                                              const DemodInput& input) const {
    const bool first_group = group.first_index == 0;
    const int shift = shifted ? 1 : 0;
    const int first = first_group ? 0 : group.first + shift;
    const int last = group.last + shift;
    // In the shifted layout the main tap has an index of its own.
    const int slots = first_group && shifted ? group.slots - 1 : group.slots;

    std::vector<Tap> sources = candidates(input);
    std::stable_sort(sources.begin(), sources.end(),
                     [](const Tap& a, const Tap& b) { return a.strength > b.strength; });
    std::vector<Tap> chosen;
    auto taken = [&](int position) {
        return std::any_of(chosen.begin(), chosen.end(),
                           [&](const Tap& t) { return t.position == position; });
    };
    for (const Tap& tap : sources) {
        if (static_cast<int>(chosen.size()) == slots)
            break;
        if (tap.position < first || tap.position > last || taken(tap.position))
            continue;
        if (first_group && shifted && tap.source == Source::Main44)
            continue;
        chosen.push_back(tap);
    }
    const int span = last - first + 1;
    for (int k = 0; static_cast<int>(chosen.size()) < slots && k < span; ++k) {
        const int position = first + (k * span) / slots % span;
        if (!taken(position) && !(first_group && shifted && position == kDemodMainTap))
            chosen.push_back({position, Source::Filler, -1, 0.0});
    }
    for (int position = first; static_cast<int>(chosen.size()) < slots && position <= last;
         ++position) {
        if (!taken(position) && !(first_group && shifted && position == kDemodMainTap))
            chosen.push_back({position, Source::Filler, -1, 0.0});
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const Tap& a, const Tap& b) { return a.position < b.position; });
    return chosen;
}

const std::vector<DemodTaps::Tap>& DemodTaps::layout_of(std::size_t group_number,
                                                        const Group& group, bool shifted,
                                                        const DemodInput& input) {
    if (shifted != laid_out_shifted_ || input.echoes != laid_out_echoes_) {
        for (auto& kept : layouts_)
            kept.reset();
        laid_out_shifted_ = shifted;
        laid_out_echoes_ = input.echoes;
    }
    std::optional<std::vector<Tap>>& kept = layouts_[group_number];
    if (!kept)
        kept = layout(group, shifted, input);
    return *kept;
}

int DemodTaps::noise_limit(const DemodInput& input) const {
    const double limit = settings_.tap_noise_at_reference *
                         std::pow(10.0, (settings_.tap_noise_reference_db - input.snr_db) / 20.0);
    return static_cast<int>(std::floor(std::min(limit, 2047.0)));
}

int DemodTaps::value_of(const Tap& tap, const DemodInput& input, DemodRandom& random) {
    double value = 0.0;
    if (tap.echo >= 0 && phases_.size() < input.echoes.size())
        phases_.resize(input.echoes.size(), 0.0);
    switch (tap.source) {
    case Source::Filler:
        break;
    case Source::Main43:
        value = settings_.main_tap_43;
        break;
    case Source::Main44:
        value = settings_.main_tap_44;
        break;
    case Source::Echo:
        value = input.echoes[tap.echo].amplitude * settings_.echo_reference;
        break;
    case Source::EchoInPhase:
        phases_[tap.echo] += random.uniform(2.0 * M_PI / 3.0, 4.0 * M_PI / 3.0);
        value = input.echoes[tap.echo].amplitude * settings_.echo_reference *
                std::cos(phases_[tap.echo]);
        break;
    case Source::EchoQuadrature:
        value = input.echoes[tap.echo].amplitude * settings_.echo_reference *
                std::sin(phases_[tap.echo]);
        break;
    }
    return clamp_tap(std::lround(value) + random.jitter(noise_limit(input)));
}

DemodTapAnswer DemodTaps::latch(std::uint8_t index, bool shifted_layout, const DemodInput& input,
                                bool active, DemodRandom& random) {
    DemodTapAnswer answer;
    Tap tap;
    bool scaled = false;
    int base = 0;
    int slot = 0;
    std::size_t group_number = 0;
    const Group* group = group_of(index, &slot, &group_number);
    if (shifted_layout && index == kShiftedMainIndex) {
        tap = {kDemodMainTap, Source::Main44, -1, INFINITY};
    } else if (group != nullptr) {
        const std::vector<Tap>& taps = layout_of(group_number, *group, shifted_layout, input);
        if (slot >= static_cast<int>(taps.size()))
            return answer; // index 22 of the shifted layout: not in use
        tap = taps[slot];
        scaled = group->scaled;
        base = group->first + (shifted_layout ? 1 : 0);
    } else {
        return answer; // no tap at this index
    }

    int position = tap.position - base;
    if (!scaled && shifted_layout)
        position = tap.source == Source::Main44   ? kDemodMainTap - 1
                   : tap.position > kDemodMainTap ? tap.position - 1
                                                  : tap.position;
    answer.position = static_cast<std::uint8_t>(position);
    if (!active)
        return answer;
    const int value = value_of(tap, input, random);
    answer.value = scaled ? clamp_tap(std::lround(value * 2.0 / 3.0)) : value;
    return answer;
}

} // namespace card
