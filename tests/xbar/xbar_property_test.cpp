// The crossbar property set as an application sees it: capabilities, pin
// information, the routing rule, the routes and what a route set does to the
// card and the registry.
#include "tests/xbar/xbar_fixture.h"

#include <cstring>

namespace xbartest {
namespace {

class XBarPropertyTest : public XBarTest {
  protected:
    // A started device whose observations are cleared.
    void started(std::uint32_t audio_type = 1) {
        driver_data_->set_dword("AudioType", audio_type);
        if (audio_type != 1)
            use_gpio_switch_card();
        start();
        ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
        clear_observations();
    }
};

bool property_same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

TEST_F(XBarPropertyTest, CapsAnswerFiveInputsAndTwoOutputs) {
    started();
    KSPROPERTY_CROSSBAR_CAPS_S answer{};
    sc::Reply reply = caps(answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_CAPS_S));
    EXPECT_EQ(answer.NumberOfInputs, 5u);
    EXPECT_EQ(answer.NumberOfOutputs, 2u);
    // The answer carries the question: the caller's property header.
    EXPECT_TRUE(property_same_guid(answer.Property.Set, PROPSETID_VIDCAP_CROSSBAR));
    EXPECT_EQ(answer.Property.Id, static_cast<ULONG>(KSPROPERTY_CROSSBAR_CAPS));
    EXPECT_EQ(log(), "morvid: AdapterReceivePacket()\n"
                     "morvid: AdapterGetXBarProperty()\n"
                     "morvid: GetXBarCaps()\n");
}

struct PinCase {
    ULONG direction, index;
    ULONG type, related;
    GUID medium;
};

GUID property_medium_set(ULONG last_digits) {
    return GUID{
        0xA19DC0E0 | last_digits, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
}

TEST_F(XBarPropertyTest, PinInfoDescribesEveryPin) {
    started();
    const PinCase pins[] = {
        {1, 0, 3, 4, GUID_NULL},
        {1, 1, 1, 3, property_medium_set(0x0)},
        {1, 2, 2, 4, GUID_NULL},
        {1, 3, 0x1000, 1, property_medium_set(0x3)},
        {1, 4, 0x1001, 2, property_medium_set(0x5)},
        {2, 0, 0xC, 1, property_medium_set(0x4)},
        {2, 1, 0x1009, 0, GUID_NULL},
    };
    for (const PinCase& pin : pins) {
        SCOPED_TRACE(testing::Message() << "direction " << pin.direction << " index " << pin.index);
        KSPROPERTY_CROSSBAR_PININFO_S answer{};
        std::memset(&answer.Medium, 0x5A, sizeof answer.Medium);
        sc::Reply reply = pin_info(pin.direction, pin.index, answer);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_PININFO_S));
        EXPECT_EQ(static_cast<ULONG>(answer.Direction), pin.direction);
        EXPECT_EQ(answer.Index, pin.index);
        EXPECT_EQ(answer.PinType, pin.type);
        EXPECT_EQ(answer.RelatedPinIndex, pin.related);
        EXPECT_TRUE(property_same_guid(answer.Medium.Set, pin.medium));
        EXPECT_EQ(answer.Medium.Id, 0u);
        EXPECT_EQ(answer.Medium.Flags, 0u);
    }
    EXPECT_EQ(breaks(), 0u);
}

struct BadPinCase {
    const char* name;
    ULONG direction, index;
    const char* error;
};

// Cases print by name, not as raw bytes.
void PrintTo(const BadPinCase& c, std::ostream* os) {
    *os << c.name;
}

class XBarBadPinTest : public XBarPropertyTest, public ::testing::WithParamInterface<BadPinCase> {};

// Only reported: the request succeeds and the record goes back as it was sent.
TEST_P(XBarBadPinTest, IsReportedAndTheRecordGoesBackAsSent) {
    started();
    const BadPinCase& c = GetParam();
    KSPROPERTY_CROSSBAR_PININFO_S property{}, answer{};
    property.Direction = static_cast<KSPIN_DATAFLOW>(c.direction);
    property.Index = c.index;
    property.PinType = 0x77;
    property.RelatedPinIndex = 0x66;
    property.Medium.Id = 0x55;
    sc::Reply reply = adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_PININFO,
                                             property, answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_PININFO_S));
    EXPECT_EQ(answer.PinType, 0x77u);
    EXPECT_EQ(answer.RelatedPinIndex, 0x66u);
    EXPECT_EQ(answer.Medium.Id, 0x55u);
    EXPECT_EQ(printed(std::string("morvid (error): ") + c.error), 1u);
    EXPECT_EQ(breaks(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pins, XBarBadPinTest,
    ::testing::Values(
        BadPinCase{"input5", 1, 5,
                   "AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid index\n"},
        BadPinCase{"output2", 2, 2,
                   "AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid index\n"},
        BadPinCase{"indexAllOnes", 1, 0xFFFFFFFF,
                   "AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid index\n"},
        BadPinCase{"direction0", 0, 0,
                   "AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid direction\n"},
        BadPinCase{"direction3", 3, 1,
                   "AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: invalid direction\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Video inputs to the video output, audio inputs and no input to the audio
// output; an index that names no pin is never routed.
TEST_F(XBarPropertyTest, CanRouteAnswersTheRoutingMatrix) {
    started();
    const ULONG inputs[] = {kNoInput, 0, 1, 2, 3, 4, 5, 9, 0x80000000, 0xFFFFFFFE};
    const ULONG outputs[] = {0, 1, 2, 7, 0xFFFFFFFF};
    for (ULONG input : inputs) {
        for (ULONG output : outputs) {
            SCOPED_TRACE(testing::Message() << "input " << input << " output " << output);
            bool expected = (output == 0 && input <= 2) ||
                            (output == 1 && (input == 3 || input == 4 || input == kNoInput));
            KSPROPERTY_CROSSBAR_ROUTE_S answer{};
            answer.CanRoute = 0xDEAD;
            sc::Reply reply = can_route(input, output, answer);
            EXPECT_EQ(reply.status, STATUS_SUCCESS);
            EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
            EXPECT_EQ(answer.CanRoute, expected ? 1u : 0u);
            EXPECT_EQ(answer.IndexInputPin, input);
            EXPECT_EQ(answer.IndexOutputPin, output);
        }
    }
    EXPECT_EQ(route_state(), (std::vector<LONG>{1, -1}));
    EXPECT_TRUE(card_->trace().queries().empty());
    EXPECT_TRUE(btsc_messages().empty());
}

TEST_F(XBarPropertyTest, RouteGetAnswersTheRouteStateAndNoInputForOutputsThatDoNotExist) {
    driver_data_->set_dword("LastVideoSource", 2);
    started();
    struct Case {
        ULONG output, input;
    };
    for (Case c : {Case{0, 2}, Case{1, kNoInput}, Case{7, kNoInput}, Case{2, kNoInput},
                   Case{0xFFFFFFFF, kNoInput}}) {
        SCOPED_TRACE(c.output);
        KSPROPERTY_CROSSBAR_ROUTE_S answer{};
        sc::Reply reply = get_route(c.output, answer);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
        EXPECT_EQ(answer.IndexInputPin, c.input);
        EXPECT_EQ(answer.IndexOutputPin, c.output);
    }
    EXPECT_EQ(route_state(), (std::vector<LONG>{2, -1}));
}

TEST_F(XBarPropertyTest, RoutingInputTwoToTheVideoOutputSelectsCompositeAndRemembersIt) {
    started();
    KSPROPERTY_CROSSBAR_ROUTE_S property{}, answer{};
    property.IndexInputPin = 2;
    property.IndexOutputPin = 0;
    // The input fields are read from the caller's property record, not from
    // whatever the data buffer held.
    answer.IndexInputPin = 4;
    answer.IndexOutputPin = 1;
    sc::Reply reply = adapter_->set_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE,
                                             property, answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
    EXPECT_EQ(answer.IndexInputPin, 2u);
    EXPECT_EQ(answer.IndexOutputPin, 0u);
    EXPECT_EQ(answer.CanRoute, 1u);

    auto commands = video_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].size, 8);
    EXPECT_EQ(commands[0].version, 1);
    EXPECT_EQ(commands[0].command, 0x40000001u);
    EXPECT_EQ(commands[0].value, 3u);
    EXPECT_EQ(card_->video_source(), 3u);
    EXPECT_EQ(stored_last_video_source(), 2u);
    EXPECT_EQ(driver_data_->get_value("LastVideoSource")->type, static_cast<ULONG>(REG_DWORD));
    EXPECT_EQ(routed_input(0), 2u);
    EXPECT_TRUE(btsc_messages().empty()) << "a video route leaves the audio alone";
    EXPECT_TRUE(gpio_writes().empty());
}

TEST_F(XBarPropertyTest, EachVideoInputSelectsItsNumberCountedFromOne) {
    started();
    for (ULONG input : {0u, 1u, 2u}) {
        SCOPED_TRACE(input);
        card_->trace().clear();
        ASSERT_EQ(set_route(input, 0).status, STATUS_SUCCESS);
        auto commands = video_commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].value, input + 1);
        EXPECT_EQ(stored_last_video_source(), input);
    }
}

// Also an audio route rewrites LastVideoSource, with the video route as it is.
TEST_F(XBarPropertyTest, RoutingLineAudioSwitchesTheAudioAndRewritesTheVideoRoute) {
    driver_data_->set_dword("LastVideoSource", 0);
    started(0);
    driver_data_->set_dword("LastVideoSource", 7); // changed behind the driver's back
    KSPROPERTY_CROSSBAR_ROUTE_S answer{};
    ASSERT_EQ(set_route(4, 1, answer).status, STATUS_SUCCESS);
    EXPECT_EQ(answer.CanRoute, 1u);
    auto writes = gpio_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].mask, 0x9Fu);
    EXPECT_EQ(writes[0].value, 0x8Au);
    EXPECT_EQ(writes[0].levels_after & 0x9F, 0x8Au);
    EXPECT_EQ(audio(), "line audio");
    EXPECT_TRUE(video_commands().empty());
    EXPECT_EQ(crossbar_i2c_operations(), 0u);
    EXPECT_EQ(stored_last_video_source(), 0u);
    EXPECT_EQ(routed_input(1), 4u);
    EXPECT_EQ(routed_input(0), 0u);
}

struct RefusedRoute {
    ULONG input, output;
};

void PrintTo(const RefusedRoute& c, std::ostream* os) {
    *os << "input " << c.input << " output " << c.output;
}

class XBarRefusedRouteTest : public XBarPropertyTest,
                             public ::testing::WithParamInterface<RefusedRoute> {};

// The caller learns that nothing was routed; the hardware, the route state
// and the registry are as they were.
TEST_P(XBarRefusedRouteTest, AnswersCanRouteZeroAndChangesNothing) {
    started();
    driver_data_->set_dword("LastVideoSource", 7);
    const RefusedRoute& c = GetParam();
    KSPROPERTY_CROSSBAR_ROUTE_S answer{};
    answer.CanRoute = 0xDEAD;
    sc::Reply reply = set_route(c.input, c.output, answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S));
    EXPECT_EQ(answer.CanRoute, 0u);
    EXPECT_EQ(answer.IndexInputPin, c.input);
    EXPECT_EQ(answer.IndexOutputPin, c.output);
    EXPECT_EQ(route_state(), (std::vector<LONG>{1, -1}));
    EXPECT_TRUE(card_->trace().queries().empty());
    EXPECT_TRUE(card_->trace().transactions().empty());
    EXPECT_TRUE(gpio_writes().empty());
    EXPECT_EQ(stored_last_video_source(), 7u);
    EXPECT_EQ(breaks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Routes, XBarRefusedRouteTest,
                         ::testing::Values(RefusedRoute{3, 0}, RefusedRoute{0, 1},
                                           RefusedRoute{kNoInput, 0}, RefusedRoute{5, 1},
                                           RefusedRoute{9, 0}, RefusedRoute{0, 2},
                                           RefusedRoute{1, 7}, RefusedRoute{3, 0xFFFFFFFF},
                                           RefusedRoute{0x7FFFFFFF, 1}),
                         [](const auto& info) {
                             return "Input" + std::to_string(info.param.input) + "Output" +
                                    std::to_string(info.param.output);
                         });

struct ShortBuffer {
    const char* name;
    sc::Verb verb;
    ULONG id;
    ULONG record_size;
};

void PrintTo(const ShortBuffer& c, std::ostream* os) {
    *os << c.name;
}

class XBarShortBufferTest : public XBarPropertyTest,
                            public ::testing::WithParamInterface<ShortBuffer> {};

// Past the class driver's checks (as a request the tables let through by
// mistake would be), the handlers still write nothing past the buffer.
TEST_P(XBarShortBufferTest, IsRefusedWithInvalidParameterAndLeftUntouched) {
    started();
    const ShortBuffer& c = GetParam();
    KSPROPERTY_CROSSBAR_PININFO_S property{}; // the largest record
    property.Property.Set = PROPSETID_VIDCAP_CROSSBAR;
    property.Property.Id = c.id;
    property.Property.Flags = c.verb == sc::Verb::Get ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET;
    std::vector<std::uint8_t> data(c.record_size, 0xAB);
    sc::Reply reply = adapter_->property_unchecked(c.verb, 0, &property, sizeof property,
                                                   data.data(), c.record_size - 1);
    EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(reply.bytes, 0u);
    EXPECT_EQ(data, std::vector<std::uint8_t>(c.record_size, 0xAB));
    EXPECT_TRUE(card_->trace().queries().empty());
    EXPECT_TRUE(gpio_writes().empty());

    // Through the class driver, the table's minimum size stops it first.
    clear_observations();
    reply = c.verb == sc::Verb::Get
                ? adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, c.id, &property,
                                         sizeof property, data.data(), c.record_size - 1)
                : adapter_->set_property(PROPSETID_VIDCAP_CROSSBAR, c.id, &property,
                                         sizeof property, data.data(), c.record_size - 1);
    EXPECT_EQ(reply.status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(log(), "") << "the request never reached the driver";
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, XBarShortBufferTest,
    ::testing::Values(ShortBuffer{"Caps", sc::Verb::Get, KSPROPERTY_CROSSBAR_CAPS,
                                  sizeof(KSPROPERTY_CROSSBAR_CAPS_S)},
                      ShortBuffer{"PinInfo", sc::Verb::Get, KSPROPERTY_CROSSBAR_PININFO,
                                  sizeof(KSPROPERTY_CROSSBAR_PININFO_S)},
                      ShortBuffer{"CanRoute", sc::Verb::Get, KSPROPERTY_CROSSBAR_CAN_ROUTE,
                                  sizeof(KSPROPERTY_CROSSBAR_ROUTE_S)},
                      ShortBuffer{"RouteGet", sc::Verb::Get, KSPROPERTY_CROSSBAR_ROUTE,
                                  sizeof(KSPROPERTY_CROSSBAR_ROUTE_S)},
                      ShortBuffer{"RouteSet", sc::Verb::Set, KSPROPERTY_CROSSBAR_ROUTE,
                                  sizeof(KSPROPERTY_CROSSBAR_ROUTE_S)}),
    [](const auto& info) { return std::string(info.param.name); });

// A property record shorter than the platform's is not read past its end:
// what it lacks is taken as left in the data buffer.
TEST_F(XBarPropertyTest, AShortPropertyRecordIsNotReadPastItsEnd) {
    started();
    KSPROPERTY property{};
    property.Set = PROPSETID_VIDCAP_CROSSBAR;
    property.Id = KSPROPERTY_CROSSBAR_CAN_ROUTE;
    property.Flags = KSPROPERTY_TYPE_GET;
    KSPROPERTY_CROSSBAR_ROUTE_S data{};
    data.IndexInputPin = 3;
    data.IndexOutputPin = 1;
    sc::Reply reply = adapter_->property_unchecked(sc::Verb::Get, 0, &property, sizeof property,
                                                   &data, sizeof data);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(data.CanRoute, 1u);
    EXPECT_EQ(data.Property.Id, static_cast<ULONG>(KSPROPERTY_CROSSBAR_CAN_ROUTE));
}

struct BogusId {
    sc::Verb verb;
    ULONG id;
    const char* error;
};

// Only a table that disagrees with the dispatch lets such a request through.
TEST_F(XBarPropertyTest, AnIdOutsideTheTableIsABogusRequest) {
    started();
    for (BogusId c : {BogusId{sc::Verb::Get, 4, "AdapterGetXBarProperty(): bogus request\n"},
                      BogusId{sc::Verb::Set, 2, "AdapterSetXBarProperty(): bogus request\n"},
                      BogusId{sc::Verb::Set, 0, "AdapterSetXBarProperty(): bogus request\n"}}) {
        SCOPED_TRACE(c.error);
        clear_observations();
        image_->variable<LONG>("BreakOnError") = 0;
        KSPROPERTY_CROSSBAR_ROUTE_S property{}, data{};
        property.Property.Id = c.id;
        sc::Reply reply =
            adapter_->property_unchecked(c.verb, 0, &property, sizeof property, &data, sizeof data);
        EXPECT_EQ(reply.status, STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(reply.bytes, 0u);
        EXPECT_EQ(printed(std::string("morvid (error): ") + c.error), 1u);
        EXPECT_EQ(breaks(), 1u) << "whatever BreakOnError says";
    }
}

} // namespace
} // namespace xbartest
