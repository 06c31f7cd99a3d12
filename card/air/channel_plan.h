// The US broadcast channel plan, channels 2 to 69, in the frequencies the
// tuner property set uses: each channel is named by its visual carrier, 1.25 MHz
// above the lower edge of its 6 MHz slot. A digital station on a channel is
// tuned with the same frequency; its signal is centred 1.75 MHz higher, in the
// middle of the slot.
#pragma once

#include <cstdint>
#include <optional>

namespace card {

inline constexpr unsigned kFirstChannel = 2;
inline constexpr unsigned kLastChannel = 69;

inline constexpr std::uint32_t kChannelWidth = 6'000'000;
// From the lower edge of a channel's slot up to its visual carrier.
inline constexpr std::uint32_t kVisualCarrierOffset = 1'250'000;
// From the visual carrier up to the middle of the slot, where a digital signal is centred.
inline constexpr std::uint32_t kChannelCentreOffset = 1'750'000;

bool valid_channel(unsigned channel);

// The visual carrier of a channel in Hz; nothing for a channel outside 2..69.
std::optional<std::uint32_t> channel_frequency(unsigned channel);

// The channel whose 6 MHz slot holds `frequency` (lower edge included, upper
// edge not); nothing between the plan's groups (72-76, 88-174 and 216-470 MHz)
// or outside the plan.
std::optional<unsigned> channel_at(std::uint32_t frequency);

} // namespace card
