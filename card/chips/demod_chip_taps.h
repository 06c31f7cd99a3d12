// The 8VSB equalizer's taps as the chip reports them: a tap index written to
// register 0x50 latches that tap's position and value into registers 0x54-0x56.
//
// The equalizer is sparse: it spends a fixed number of taps per group of
// positions (23 for positions 0-47, 32 for 48-175, 16 for 176-271, 8 each for
// 272-399 and 400-527) and puts them where the energy is: on the main path,
// near positions 43 and 44, and on the echoes, at their delays; the taps left
// over sit evenly spread and hold only noise. Group 1 is at indices 0-22, the
// others at 0x40, 0x60, 0x70 and 0x78. Groups 2-5 keep two thirds of the
// value (the library multiplies by 1.5). With the shifted layout (register
// 0x44 bit 4) index 0x17 holds the main tap at 44, reported at 43, the other
// taps after it one position lower, and groups 2-5 start one position later.
// A static echo is one tap; a moving echo is a pair of taps whose phase turns
// by a third to two thirds of a cycle every time the first of them is read,
// so two looks at it never agree. Values are 12-bit two's complement.
#pragma once

#include "card/chips/demod_chip_random.h"
#include "card/chips/demod_chip_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace card {

inline constexpr int kDemodMainTap = 44;

struct DemodTapAnswer {
    std::uint8_t position = 0;
    int value = 0; // -2048 to 2047
};

// Registers 0x54-0x56: position, high part (bits 8-11, bit 3 the sign), low byte.
std::array<std::uint8_t, 3> encode_tap(const DemodTapAnswer& answer);

class DemodTaps {
  public:
    explicit DemodTaps(const DemodChipSettings& settings) : settings_(settings) {}

    // A new acquisition: moving echoes start from phase 0 again.
    void restart() { phases_.clear(); }

    // The tap at `index`. `active`: the 8VSB equalizer runs on the station;
    // otherwise every tap holds 0.
    DemodTapAnswer latch(std::uint8_t index, bool shifted_layout, const DemodInput& input,
                         bool active, DemodRandom& random);

    // Where an echo sits on the tap line.
    int echo_position(const DemodEcho& echo) const;

  private:
    enum class Source { Filler, Main43, Main44, Echo, EchoInPhase, EchoQuadrature };
    struct Tap {
        int position = 0;
        Source source = Source::Filler;
        int echo = -1;
        double strength = 0.0;
    };
    struct Group {
        std::uint8_t first_index;
        int slots;
        int first;
        int last;
        bool scaled;
    };

    static constexpr std::size_t kGroups = 5;

    static const Group* group_of(std::uint8_t index, int* slot, std::size_t* group_number);
    std::vector<Tap> candidates(const DemodInput& input) const;
    std::vector<Tap> layout(const Group& group, bool shifted, const DemodInput& input) const;
    // The group's taps in index order, laid out again only when the layout
    // bit or the echoes changed since: the library reads every index of a
    // group in a row.
    const std::vector<Tap>& layout_of(std::size_t group_number, const Group& group, bool shifted,
                                      const DemodInput& input);
    int value_of(const Tap& tap, const DemodInput& input, DemodRandom& random);
    int noise_limit(const DemodInput& input) const;

    const DemodChipSettings& settings_;
    std::vector<double> phases_;

    // What the kept layouts were made for.
    bool laid_out_shifted_ = false;
    DemodEchoes laid_out_echoes_;
    std::array<std::optional<std::vector<Tap>>, kGroups> layouts_;
};

} // namespace card
