// The US broadcast channel plan: visual carriers of channels 2 to 69 in the
// four runs of the plan, and the way back from a frequency to its channel.
#include "card/air/channel_plan.h"

#include <gtest/gtest.h>

namespace {

struct PlanCase {
    unsigned channel;
    std::uint32_t frequency;
};

class ChannelPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ChannelPlanTest, ChannelHasItsVisualCarrierAndBack) {
    const PlanCase& c = GetParam();
    EXPECT_TRUE(card::valid_channel(c.channel));
    EXPECT_EQ(card::channel_frequency(c.channel), c.frequency);
    // The whole 6 MHz slot, from its lower edge to just below its upper one, is the channel's.
    const std::uint32_t lower = c.frequency - card::kVisualCarrierOffset;
    EXPECT_EQ(card::channel_at(c.frequency), c.channel);
    EXPECT_EQ(card::channel_at(lower), c.channel);
    EXPECT_EQ(card::channel_at(lower + card::kChannelWidth - 1), c.channel);
    EXPECT_EQ(card::channel_at(c.frequency + card::kChannelCentreOffset), c.channel);
}

INSTANTIATE_TEST_SUITE_P(UsBroadcast, ChannelPlanTest,
                         ::testing::Values(PlanCase{2, 55'250'000}, PlanCase{4, 67'250'000},
                                           PlanCase{5, 77'250'000}, PlanCase{6, 83'250'000},
                                           PlanCase{7, 175'250'000}, PlanCase{13, 211'250'000},
                                           PlanCase{14, 471'250'000}, PlanCase{69, 801'250'000}),
                         [](const auto& info) {
                             return "Channel" + std::to_string(info.param.channel);
                         });

TEST(ChannelPlan, ChannelsOutsideTwoToSixtyNineHaveNoFrequency) {
    for (unsigned channel : {0u, 1u, 70u, 83u, 1000u}) {
        EXPECT_FALSE(card::valid_channel(channel)) << channel;
        EXPECT_FALSE(card::channel_frequency(channel).has_value()) << channel;
    }
}

TEST(ChannelPlan, FrequenciesBetweenTheRunsBelongToNoChannel) {
    for (std::uint32_t hz : {0u, 53'999'999u, 72'000'000u, 75'999'999u, 88'000'000u, 173'999'999u,
                             216'000'000u, 469'999'999u, 806'000'000u, 4'000'000'000u})
        EXPECT_FALSE(card::channel_at(hz).has_value()) << hz;
}

TEST(ChannelPlan, EveryChannelIsSixMegahertzAboveTheOneBeforeWithinItsRun) {
    for (unsigned channel = card::kFirstChannel + 1; channel <= card::kLastChannel; ++channel) {
        if (channel == 5 || channel == 7 || channel == 14)
            continue; // the first of a run
        EXPECT_EQ(*card::channel_frequency(channel) - *card::channel_frequency(channel - 1),
                  card::kChannelWidth)
            << channel;
    }
}

} // namespace
