// Joining pins by medium: which pins an application's graph connects, and
// which it lists as without a partner.
#include "app/ksclient/graph.h"

#include <gtest/gtest.h>

namespace {

constexpr GUID kVideo = {
    0xA19DC0E0, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID kAudio = {
    0xA19DC0E1, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID kStandard = {
    0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

KSPIN_MEDIUM medium(const GUID& set, ULONG id = 0, ULONG flags = 0) {
    KSPIN_MEDIUM m{};
    m.Set = set;
    m.Id = id;
    m.Flags = flags;
    return m;
}

ks::Pin out(const KSPIN_MEDIUM& m) {
    return {0, ks::PinDirection::Output, m};
}
ks::Pin in(const KSPIN_MEDIUM& m) {
    return {0, ks::PinDirection::Input, m};
}

ks::FilterDescription filter(std::vector<ks::Pin> pins) {
    ks::FilterDescription f;
    for (ULONG i = 0; i < pins.size(); ++i)
        pins[i].index = i;
    f.pins = std::move(pins);
    return f;
}

struct GraphCase {
    const char* name;
    std::vector<ks::FilterDescription> filters;
    std::vector<std::pair<ks::PinRef, ks::PinRef>> connections;
    std::vector<ks::PinRef> unmatched;
};

class GraphTest : public ::testing::TestWithParam<GraphCase> {};

TEST_P(GraphTest, JoinsOutputsToInputsOfOtherFiltersWithTheSameMedium) {
    const GraphCase& c = GetParam();
    ks::Graph graph = ks::join_by_medium(c.filters);
    std::vector<std::pair<ks::PinRef, ks::PinRef>> joined;
    for (const ks::Connection& connection : graph.connections)
        joined.emplace_back(connection.from, connection.to);
    EXPECT_EQ(joined, c.connections);
    EXPECT_EQ(graph.unmatched, c.unmatched);
}

ks::FilterDescription tuner() {
    return filter({out(medium(kVideo)), out(medium(kAudio))});
}

// The crossbar's inputs: S-Video (no medium), tuner video, composite (no medium).
ks::FilterDescription crossbar() {
    return filter(
        {in(medium(GUID_NULL)), in(medium(kVideo)), in(medium(GUID_NULL)), out(medium(GUID_NULL))});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphTest,
    ::testing::Values(GraphCase{"TunerAlone", {tuner()}, {}, {{0, 0}, {0, 1}}},
                      GraphCase{"TunerVideoMeetsCrossbarTunerInput",
                                {tuner(), crossbar()},
                                {{{0, 0}, {1, 1}}},
                                {{0, 1}, {1, 0}, {1, 2}, {1, 3}}},
                      GraphCase{"OrderOfFiltersDoesNotMatter",
                                {crossbar(), tuner()},
                                {{{1, 0}, {0, 1}}},
                                {{0, 0}, {0, 2}, {0, 3}, {1, 1}}},
                      GraphCase{"NullAndStandardMediumsJoinNothing",
                                {filter({out(medium(GUID_NULL)), out(medium(kStandard))}),
                                 filter({in(medium(GUID_NULL)), in(medium(kStandard))})},
                                {},
                                {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
                      GraphCase{"APinDoesNotJoinItsOwnFilter",
                                {filter({out(medium(kVideo)), in(medium(kVideo))})},
                                {},
                                {{0, 0}, {0, 1}}},
                      GraphCase{"TwoOutputsDoNotJoin",
                                {filter({out(medium(kVideo))}), filter({out(medium(kVideo))})},
                                {},
                                {{0, 0}, {1, 0}}},
                      GraphCase{"IdAndFlagsMustMatchToo",
                                {filter({out(medium(kVideo, 1)), out(medium(kVideo, 0, 1))}),
                                 filter({in(medium(kVideo, 0)), in(medium(kVideo, 1)),
                                         in(medium(kVideo, 0, 0))})},
                                {{{0, 0}, {1, 1}}},
                                {{0, 1}, {1, 0}, {1, 2}}},
                      GraphCase{
                          "OneOutputFeedsEveryMatchingInput",
                          {tuner(), filter({in(medium(kVideo))}), filter({in(medium(kVideo))})},
                          {{{0, 0}, {1, 0}}, {{0, 0}, {2, 0}}},
                          {{0, 1}}}),
    [](const ::testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.name); });

} // namespace
