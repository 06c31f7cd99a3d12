// Starting and stopping a device: the class device object and zero-filled
// extension, the port configuration, the order of the start-up requests, the
// stream information buffer, and what a failing step leaves.
#include "tests/streamclass/class_driver_fixture.h"

#include "platform/streamclass/sc_status.h"

#include <gmock/gmock.h>

namespace sctest {
namespace {

using ::testing::ElementsAre;

class StartupTest : public ClassDriverTest {};

TEST_F(StartupTest, StartSendsInitializeThenStreamInfoThenCompletion) {
    sc::Adapter& adapter = start();
    EXPECT_EQ(adapter.status(), STATUS_SUCCESS);
    EXPECT_TRUE(adapter.running());
    EXPECT_THAT(commands(), ElementsAre(SRB_INITIALIZE_DEVICE, SRB_GET_STREAM_INFO,
                                        SRB_INITIALIZATION_COMPLETE));
    EXPECT_EQ(adapter.initialization_complete_status(), STATUS_SUCCESS);
    EXPECT_EQ(adapter.stream_info_status(), STATUS_SUCCESS);

    EXPECT_EQ(adapter.stop(), STATUS_SUCCESS);
    EXPECT_EQ(adapter.stop(), STATUS_SUCCESS); // once only
    EXPECT_THAT(commands(), ElementsAre(SRB_INITIALIZE_DEVICE, SRB_GET_STREAM_INFO,
                                        SRB_INITIALIZATION_COMPLETE, SRB_UNINITIALIZE_DEVICE));
}

TEST_F(StartupTest, ThePortConfigurationDescribesTheDevice) {
    sc::Adapter& adapter = start();
    EXPECT_EQ(var<PVOID>("SeenHwDeviceExtension"), adapter.device_extension());
    EXPECT_EQ(var<PVOID>("SeenClassDeviceObject"), adapter.class_device_object());
    EXPECT_EQ(var<PVOID>("SeenPhysicalDeviceObject"), lower_);
    EXPECT_EQ(var<PVOID>("SeenRealPhysicalDeviceObject"), real_pdo_);
    EXPECT_EQ(var<ULONG>("SeenAccessRanges"), 0u);
    EXPECT_EQ(var<ULONG>("SeenConfigSize"), sizeof(PORT_CONFIGURATION_INFORMATION));
    EXPECT_EQ(var<ULONG>("SeenSrbSize"), sizeof(HW_STREAM_REQUEST_BLOCK));
    EXPECT_EQ(var<ULONG>("DirtyExtension"), 0u) << "extensions must come zero-filled";

    PDEVICE_OBJECT fdo = adapter.class_device_object();
    EXPECT_EQ(fdo->DriverObject, image_->driver_object());
    EXPECT_EQ(fdo->DeviceExtension, adapter.device_extension());
    EXPECT_EQ(fdo->StackSize, lower_->StackSize + 1);
}

TEST_F(StartupTest, RealPhysicalDeviceDefaultsToTheLowerDevice) {
    load();
    sc::DeviceOptions options;
    options.lower_device = lower_;
    adapter_ = sc::Adapter::start(image_, options);
    EXPECT_EQ(var<PVOID>("SeenRealPhysicalDeviceObject"), lower_);
}

TEST_F(StartupTest, AccessRangesReachTheMinidriver) {
    load();
    sc::DeviceOptions options = device_options();
    ACCESS_RANGE range{};
    range.RangeStart.QuadPart = 0xE0000000;
    range.RangeLength = 0x1000;
    range.RangeInMemory = TRUE;
    options.access_ranges = {range};
    adapter_ = sc::Adapter::start(image_, options);
    EXPECT_EQ(var<ULONG>("SeenAccessRanges"), 1u);
    EXPECT_EQ(adapter_->port_configuration().AccessRanges[0].RangeStart.QuadPart, 0xE0000000);
}

TEST_F(StartupTest, StreamInfoBufferIsSizedFromTheDescriptorSize) {
    const ULONG size = sizeof(HW_STREAM_DESCRIPTOR);
    sc::Adapter& adapter = start({{"FixtureDescriptorSize", size}});
    EXPECT_EQ(var<ULONG>("StreamInfoBytes"), size);
    const HW_STREAM_HEADER* header = adapter.stream_header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->NumberOfStreams, 0u);
    EXPECT_EQ(header->NumDevPropArrayEntries, 2u);
    EXPECT_TRUE(same_guid(*header->DevicePropertiesArray[0].Set, FIXTURE_PROPSET_MAIN));
    ASSERT_NE(header->Topology, nullptr);
    EXPECT_TRUE(same_guid(header->Topology->Categories[0], FIXTURE_CATEGORY));
}

TEST_F(StartupTest, AFailedInitializeStopsTheStartAndStopStillUninitializes) {
    sc::Adapter& adapter = start({{"FixtureInitStatus", STATUS_NO_SUCH_DEVICE}});
    EXPECT_EQ(adapter.status(), STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(adapter.initialize_status(), STATUS_NO_SUCH_DEVICE);
    EXPECT_FALSE(adapter.running());
    EXPECT_FALSE(adapter.initialization_complete_status().has_value());
    EXPECT_FALSE(adapter.stream_info_status().has_value());
    EXPECT_EQ(adapter.stream_header(), nullptr);
    EXPECT_THAT(commands(), ElementsAre(SRB_INITIALIZE_DEVICE));

    ULONG data = 0;
    KSPROPERTY property{};
    EXPECT_EQ(adapter
                  .get_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_READ_ONLY, &property,
                                sizeof property, &data, sizeof data)
                  .status,
              STATUS_INVALID_DEVICE_STATE);

    // The minidriver gets to give back what it obtained before failing.
    adapter_.reset();
    EXPECT_THAT(commands(), ElementsAre(SRB_INITIALIZE_DEVICE, SRB_UNINITIALIZE_DEVICE));
    EXPECT_TRUE(image_->unload().clean());
}

TEST_F(StartupTest, AFailedCompletionOfInitializationIsKeptAndTheDeviceRuns) {
    sc::fail_filter_registrations(STATUS_INSUFFICIENT_RESOURCES);
    sc::Adapter& adapter = start();
    EXPECT_EQ(adapter.initialization_complete_status(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(adapter.status(), STATUS_SUCCESS);
    EXPECT_TRUE(adapter.running());
    EXPECT_THAT(commands(), ElementsAre(SRB_INITIALIZE_DEVICE, SRB_GET_STREAM_INFO,
                                        SRB_INITIALIZATION_COMPLETE));
}

TEST_F(StartupTest, ARefusedStreamInfoLeavesTheDeviceNotRunning) {
    sc::Adapter& adapter = start({{"FixtureDescriptorSize", 8}});
    EXPECT_EQ(var<ULONG>("StreamInfoBytes"), 8u);
    EXPECT_EQ(adapter.stream_info_status(), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(adapter.status(), STATUS_BUFFER_TOO_SMALL);
    EXPECT_FALSE(adapter.running());
    EXPECT_EQ(adapter.stream_header(), nullptr);
    // The start ends there: the minidriver never hears that it is over.
    EXPECT_FALSE(adapter.initialization_complete_status().has_value());
    EXPECT_THAT(commands(), ElementsAre(SRB_INITIALIZE_DEVICE, SRB_GET_STREAM_INFO));
}

TEST_F(StartupTest, RawRequestsCarryWhatTheTestPutsInThem) {
    sc::Adapter& adapter = start();
    sc::Reply reply = adapter.send(SRB_CHANGE_POWER_STATE, [](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.DeviceState = PowerDeviceD3;
    });
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_EQ(reply.bytes, static_cast<ULONG>(PowerDeviceD3)); // the fixture echoes the state
    EXPECT_EQ(adapter.send(SRB_OPEN_STREAM).status, STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(commands().back(), static_cast<ULONG>(SRB_OPEN_STREAM));
}

TEST_F(StartupTest, StartingADriverThatIsNotLoadedIsALoadError) {
    load();
    image_->unload();
    EXPECT_THROW(sc::Adapter::start(image_, device_options()), ldr::LoadError);
}

TEST_F(StartupTest, AKernelResetUnderALiveDeviceLeavesNothingBehind) {
    start();
    reset_kernel();
    EXPECT_TRUE(sc::registered_filters().empty());
    EXPECT_FALSE(sc::registration_of(image_->driver_object()).has_value());
    adapter_.reset(); // nothing of the old kernel is touched
    image_.reset();

    sc::Adapter& adapter = start();
    EXPECT_TRUE(adapter.running());
    EXPECT_EQ(var<LONG>("DebugLevel"), -1);
}

} // namespace
} // namespace sctest
