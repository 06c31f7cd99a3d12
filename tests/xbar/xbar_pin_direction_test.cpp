// A PININFO request carries whatever 32-bit word the application put in its
// Direction field, not only the two data-flow values: the driver reads it as
// a plain number (a sanitized build stopped on words outside the enumeration),
// reports it, and sends the record back as it came.
#include "tests/xbar/xbar_fixture.h"

#include <cstring>

namespace xbartest {
namespace {

class XBarPinDirectionTest : public XBarTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(XBarPinDirectionTest, AnyWordIsReportedAndTheRecordGoesBackAsSent) {
    start(0);
    clear_observations();
    const ULONG direction = GetParam();
    KSPROPERTY_CROSSBAR_PININFO_S property{}, answer{};
    std::memcpy(&property.Direction, &direction, sizeof direction);
    property.Index = 1;
    property.PinType = 0x77;
    property.RelatedPinIndex = 0x66;
    sc::Reply reply = adapter_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_PININFO,
                                             property, answer);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, sizeof(KSPROPERTY_CROSSBAR_PININFO_S));
    ULONG answered = 0;
    std::memcpy(&answered, &answer.Direction, sizeof answered);
    EXPECT_EQ(answered, direction);
    EXPECT_EQ(answer.PinType, 0x77u);
    EXPECT_EQ(answer.RelatedPinIndex, 0x66u);
    EXPECT_EQ(printed("morvid (error): AdapterGetXBarProperty(): KSPROPERTY_CROSSBAR_PININFO: "
                      "invalid direction\n"),
              1u);
}

INSTANTIATE_TEST_SUITE_P(Words, XBarPinDirectionTest,
                         ::testing::Values(4u, 0x3030u, 0x80000000u, 0xFFFFFFFFu));

} // namespace
} // namespace xbartest
