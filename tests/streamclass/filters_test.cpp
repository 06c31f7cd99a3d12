// Filters registered with StreamClassRegisterFilterWithNoKSPins are recorded
// under their category with their pins, where applications find them.
#include "tests/streamclass/class_driver_fixture.h"

#include <gmock/gmock.h>

namespace sctest {
namespace {

using ::testing::ElementsAre;

class FilterTest : public ClassDriverTest {};

TEST_F(FilterTest, CompletionOfInitializationRegistersTheFilter) {
    start();
    EXPECT_EQ(var<NTSTATUS>("FilterStatus"), STATUS_SUCCESS);
    std::vector<sc::FilterRecord> filters = sc::filters_in_category(FIXTURE_CATEGORY);
    ASSERT_EQ(filters.size(), 1u);
    const sc::FilterRecord& filter = filters[0];
    EXPECT_EQ(filter.device, real_pdo_);
    EXPECT_TRUE(same_guid(filter.category, FIXTURE_CATEGORY));
    EXPECT_EQ(filter.pin_count, 2u);
    EXPECT_THAT(filter.directions, ElementsAre(FALSE, TRUE));
    ASSERT_EQ(filter.mediums.size(), 2u);
    EXPECT_TRUE(same_guid(filter.mediums[0].Set, FIXTURE_MEDIUM));
    EXPECT_EQ(filter.mediums[0].Id, 0u);
    EXPECT_EQ(filter.mediums[1].Id, 1u);
    EXPECT_EQ(filter.mediums[1].Flags, 0u);
    EXPECT_TRUE(filter.pin_categories.empty());
    EXPECT_EQ(filter.driver, "scfixture");
    EXPECT_TRUE(sc::filters_in_category(KSCATEGORY_TVTUNER).empty());
    EXPECT_EQ(sc::adapter_for(filter), adapter_.get()) << "requests for the filter go there";
}

TEST_F(FilterTest, AnInjectedFailureRecordsNothingAndIsUsedUp) {
    sc::fail_filter_registrations(STATUS_INSUFFICIENT_RESOURCES);
    start();
    EXPECT_EQ(var<NTSTATUS>("FilterStatus"), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(sc::registered_filters().empty());
    adapter_.reset();

    adapter_ = sc::Adapter::start(image_, device_options());
    EXPECT_EQ(var<NTSTATUS>("FilterStatus"), STATUS_SUCCESS);
    EXPECT_EQ(sc::registered_filters().size(), 1u);
}

TEST_F(FilterTest, RemovingTheDeviceRemovesItsFilter) {
    start();
    ASSERT_EQ(sc::registered_filters().size(), 1u);
    sc::FilterRecord filter = sc::registered_filters()[0];
    adapter_.reset();
    EXPECT_TRUE(sc::registered_filters().empty());
    EXPECT_EQ(sc::adapter_for(filter), nullptr);
}

TEST_F(FilterTest, DirectRegistrationsAreCheckedKeptAndReplaced) {
    BOOL directions[2] = {TRUE, TRUE};
    KSPIN_MEDIUM mediums[2] = {};
    mediums[0].Set = FIXTURE_MEDIUM;
    mediums[1].Set = FIXTURE_MEDIUM;
    mediums[1].Id = 7;
    GUID pin_categories[2] = {FIXTURE_PROPSET_MAIN, FIXTURE_PROPSET_SECOND};

    EXPECT_EQ(StreamClassRegisterFilterWithNoKSPins(nullptr, &FIXTURE_CATEGORY, 2, directions,
                                                    mediums, nullptr),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(
        StreamClassRegisterFilterWithNoKSPins(lower_, nullptr, 2, directions, mediums, nullptr),
        STATUS_INVALID_PARAMETER);
    EXPECT_EQ(StreamClassRegisterFilterWithNoKSPins(lower_, &FIXTURE_CATEGORY, 2, nullptr, mediums,
                                                    nullptr),
              STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(sc::registered_filters().empty());

    EXPECT_EQ(StreamClassRegisterFilterWithNoKSPins(lower_, &FIXTURE_CATEGORY, 1, directions,
                                                    mediums, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(StreamClassRegisterFilterWithNoKSPins(lower_, &FIXTURE_CATEGORY, 2, directions,
                                                    mediums, pin_categories),
              STATUS_SUCCESS);
    std::vector<sc::FilterRecord> filters = sc::registered_filters();
    ASSERT_EQ(filters.size(), 1u) << "the same device and category registered again replaces";
    EXPECT_EQ(filters[0].pin_count, 2u);
    EXPECT_EQ(filters[0].mediums[1].Id, 7u);
    ASSERT_EQ(filters[0].pin_categories.size(), 2u);
    EXPECT_TRUE(same_guid(filters[0].pin_categories[1], FIXTURE_PROPSET_SECOND));
    EXPECT_EQ(filters[0].driver, "") << "no class-driver device stands for this one";

    reset_kernel();
    EXPECT_TRUE(sc::registered_filters().empty());
}

} // namespace
} // namespace sctest
