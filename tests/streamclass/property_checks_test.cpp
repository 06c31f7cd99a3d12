// Property requests are checked against the published tables before they may
// reach the minidriver; accepted ones arrive as SRB_GET/SET_DEVICE_PROPERTY
// with the descriptor the minidriver expects.
#include "tests/streamclass/class_driver_fixture.h"

#include "platform/streamclass/sc_status.h"

#include <gmock/gmock.h>

#include <vector>

namespace sctest {
namespace {

struct PropertyCase {
    const char* name;
    sc::Verb verb;
    GUID set;
    ULONG id;
    ULONG property_size;
    ULONG data_size;
    bool null_data;
    NTSTATUS expected;
    ULONG set_index; // the PropertySetID the minidriver must see, when reached
};

std::ostream& operator<<(std::ostream& out, const PropertyCase& c) {
    return out << c.name;
}

constexpr ULONG kHeader = sizeof(KSPROPERTY);
constexpr ULONG kRecord = sizeof(FIXTURE_RECORD_S);
constexpr ULONG kValue = sizeof(ULONG);
const sc::Verb Get = sc::Verb::Get;
const sc::Verb Set = sc::Verb::Set;

const PropertyCase kCases[] = {
    {"get_of_get_only", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, kHeader, kValue, false,
     STATUS_SUCCESS, 0},
    {"set_of_get_only", Set, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, kHeader, kValue, false,
     STATUS_NOT_FOUND, 0},
    {"set_of_set_only", Set, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_WRITE_ONLY, kHeader, kValue, false,
     STATUS_SUCCESS, 0},
    {"get_of_set_only", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_WRITE_ONLY, kHeader, kValue, false,
     STATUS_NOT_FOUND, 0},
    {"unknown_set", Get, FIXTURE_PROPSET_UNKNOWN, 0, kHeader, kValue, false, STATUS_NOT_FOUND, 0},
    {"unknown_id", Get, FIXTURE_PROPSET_MAIN, 5, kHeader, kValue, false, STATUS_NOT_FOUND, 0},
    {"id_found_by_value_not_position", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_SLOW, kHeader,
     kValue, false, STATUS_SUCCESS, 0},
    {"second_set", Get, FIXTURE_PROPSET_SECOND, FIXTURE_PROP_SECOND_VALUE, kHeader, kValue, false,
     STATUS_SUCCESS, 1},
    {"record_get", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_RECORD, kRecord, kRecord, false,
     STATUS_SUCCESS, 0},
    {"record_set", Set, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_RECORD, kRecord, kRecord, false,
     STATUS_SUCCESS, 0},
    {"property_below_min_property", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_RECORD, kHeader,
     kRecord, false, STATUS_BUFFER_TOO_SMALL, 0},
    {"property_below_a_ksproperty", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, kHeader - 1,
     kValue, false, STATUS_BUFFER_TOO_SMALL, 0},
    {"data_below_min_data", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, kHeader, kValue - 1,
     false, STATUS_BUFFER_TOO_SMALL, 0},
    {"set_data_below_min_data", Set, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_RECORD, kRecord,
     kRecord - 1, false, STATUS_BUFFER_TOO_SMALL, 0},
    {"no_data_buffer", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, kHeader, kValue, true,
     STATUS_INVALID_PARAMETER, 0},
    {"bigger_buffers_are_fine", Get, FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, kHeader + 16,
     kValue + 16, false, STATUS_SUCCESS, 0},
};

class PropertyCheckTest : public ClassDriverTest,
                          public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PropertyCheckTest, RejectedRequestsNeverReachTheMinidriver) {
    const PropertyCase& c = GetParam();
    sc::Adapter& adapter = start();
    std::vector<unsigned char> property(c.property_size, 0);
    std::vector<unsigned char> data(c.data_size, 0);
    const ULONG before = property_count();

    sc::Reply reply = c.verb == Get
                          ? adapter.get_property(c.set, c.id, property.data(), c.property_size,
                                                 c.null_data ? nullptr : data.data(), c.data_size)
                          : adapter.set_property(c.set, c.id, property.data(), c.property_size,
                                                 c.null_data ? nullptr : data.data(), c.data_size);

    EXPECT_EQ(reply.status, c.expected);
    if (c.expected != STATUS_SUCCESS) {
        EXPECT_EQ(property_count(), before) << "the minidriver saw a request it must not see";
        EXPECT_EQ(reply.bytes, 0u);
        return;
    }
    ASSERT_EQ(property_count(), before + 1);
    FIXTURE_PROPERTY_SEEN seen = last_property();
    EXPECT_EQ(seen.Command, static_cast<ULONG>(c.verb == Get ? SRB_GET_DEVICE_PROPERTY
                                                             : SRB_SET_DEVICE_PROPERTY));
    EXPECT_EQ(seen.SetIndex, c.set_index);
    EXPECT_EQ(seen.Id, c.id);
    EXPECT_EQ(seen.Flags,
              static_cast<ULONG>(c.verb == Get ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET));
    EXPECT_EQ(seen.InputSize, c.property_size);
    EXPECT_EQ(seen.OutputSize, c.data_size);
}

INSTANTIATE_TEST_SUITE_P(Table, PropertyCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PropertyTest : public ClassDriverTest {};

TEST_F(PropertyTest, AnswersComeBackInBothBuffers) {
    sc::Adapter& adapter = start();
    FIXTURE_RECORD_S property{}, data{};
    data.Value = 0x1234;
    ASSERT_EQ(
        adapter.set_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_RECORD, property, data).status,
        STATUS_SUCCESS);
    // The class driver filled in the header of the caller's property.
    EXPECT_TRUE(same_guid(property.Property.Set, FIXTURE_PROPSET_MAIN));
    EXPECT_EQ(property.Property.Id, static_cast<ULONG>(FIXTURE_PROP_RECORD));
    EXPECT_EQ(property.Property.Flags, static_cast<ULONG>(KSPROPERTY_TYPE_SET));

    FIXTURE_RECORD_S query{}, answer{};
    sc::Reply reply =
        adapter.get_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_RECORD, query, answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(FIXTURE_RECORD_S));
    EXPECT_EQ(answer.Value, 0x1234u);
    EXPECT_EQ(query.Echo, 0x1234u) << "what the minidriver writes into the property comes back";
    EXPECT_EQ(query.Property.Flags, static_cast<ULONG>(KSPROPERTY_TYPE_GET));
}

TEST_F(PropertyTest, TheUncheckedPathReachesTheMinidriverAsGiven) {
    sc::Adapter& adapter = start();
    KSPROPERTY property{};
    property.Set = FIXTURE_PROPSET_UNKNOWN;
    property.Id = 5;
    property.Flags = 0x77;
    ULONG data = 0;
    sc::Reply reply = adapter.property_unchecked(sc::Verb::Get, 0, &property, 3, &data, 1);
    EXPECT_EQ(reply.status, STATUS_NOT_IMPLEMENTED); // the fixture's own answer
    FIXTURE_PROPERTY_SEEN seen = last_property();
    EXPECT_EQ(seen.Id, 5u);
    EXPECT_EQ(seen.Flags, 0x77u);
    EXPECT_EQ(seen.InputSize, 3u);
    EXPECT_EQ(seen.OutputSize, 1u);
    EXPECT_TRUE(same_guid(property.Set, FIXTURE_PROPSET_UNKNOWN)) << "nothing written";
}

TEST_F(PropertyTest, AStoppedDeviceAnswersWithoutTheMinidriver) {
    sc::Adapter& adapter = start();
    adapter.stop();
    const ULONG before = property_count();
    KSPROPERTY property{};
    ULONG data = 0;
    EXPECT_EQ(adapter
                  .get_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, &property,
                                sizeof property, &data, sizeof data)
                  .status,
              STATUS_INVALID_DEVICE_STATE);
    EXPECT_EQ(property_count(), before);
}

using PropertyDeathTest = PropertyTest;

TEST_F(PropertyDeathTest, ClaimingMoreBytesThanTheBufferHoldsStopsTheRun) {
    sc::Adapter& adapter = start({{"FixtureExtraBytes", 4}});
    KSPROPERTY property{};
    ULONG data = 0;
    EXPECT_DEATH(adapter.get_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, &property,
                                      sizeof property, &data, sizeof data),
                 "BUG CHECK.*'scfixture' returned 8 bytes for a property data buffer of 4 bytes");
}

TEST_F(PropertyDeathTest, WritingPastTheDataBufferStopsTheRun) {
    sc::Adapter& adapter = start({{"FixtureOverrun", 2}});
    KSPROPERTY property{};
    ULONG data = 0;
    EXPECT_DEATH(adapter.get_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, &property,
                                      sizeof property, &data, sizeof data),
                 "BUG CHECK.*'scfixture' wrote past the end of the property data buffer");
}

} // namespace
} // namespace sctest
