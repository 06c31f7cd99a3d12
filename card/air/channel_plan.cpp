#include "card/air/channel_plan.h"

namespace card {

namespace {

// The plan is four runs of adjacent channels.
struct ChannelGroup {
    unsigned first;
    unsigned last;
    std::uint32_t first_carrier; // visual carrier of `first`
};

constexpr ChannelGroup kGroups[] = {
    {2, 4, 55'250'000},
    {5, 6, 77'250'000},
    {7, 13, 175'250'000},
    {14, 69, 471'250'000},
};

} // namespace

bool valid_channel(unsigned channel) {
    return channel >= kFirstChannel && channel <= kLastChannel;
}

std::optional<std::uint32_t> channel_frequency(unsigned channel) {
    for (const ChannelGroup& group : kGroups) {
        if (channel >= group.first && channel <= group.last)
            return group.first_carrier + (channel - group.first) * kChannelWidth;
    }
    return std::nullopt;
}

std::optional<unsigned> channel_at(std::uint32_t frequency) {
    for (const ChannelGroup& group : kGroups) {
        const std::uint32_t lower = group.first_carrier - kVisualCarrierOffset;
        const std::uint32_t upper = lower + (group.last - group.first + 1) * kChannelWidth;
        if (frequency >= lower && frequency < upper)
            return group.first + (frequency - lower) / kChannelWidth;
    }
    return std::nullopt;
}

} // namespace card
