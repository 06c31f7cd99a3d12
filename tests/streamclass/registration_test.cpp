// StreamClassRegisterAdapter: the record is checked, copied and kept per
// driver object, and every device of that driver is run from it.
#include "tests/streamclass/class_driver_fixture.h"

#include "platform/streamclass/sc_status.h"

#include <gmock/gmock.h>

namespace sctest {
namespace {

using ::testing::HasSubstr;

class RegistrationTest : public ClassDriverTest {
  protected:
    static VOID STREAMAPI Receive(PHW_STREAM_REQUEST_BLOCK) {}

    HW_INITIALIZATION_DATA valid_record() {
        HW_INITIALIZATION_DATA record{};
        record.HwInitializationDataSize = sizeof(HW_INITIALIZATION_DATA);
        record.HwReceivePacket = Receive;
        record.DeviceExtensionSize = 16;
        return record;
    }
};

TEST_F(RegistrationTest, TheRecordIsKeptAsRegistered) {
    auto image = load();
    std::optional<HW_INITIALIZATION_DATA> record = sc::registration_of(image->driver_object());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->HwInitializationDataSize, sizeof(HW_INITIALIZATION_DATA));
    EXPECT_NE(record->HwReceivePacket, nullptr);
    EXPECT_NE(record->HwCancelPacket, nullptr);
    EXPECT_NE(record->HwRequestTimeoutHandler, nullptr);
    EXPECT_EQ(record->BufferAlignment, 4u);
    EXPECT_EQ(record->TurnOffSynchronization, TRUE);
    EXPECT_GT(record->DeviceExtensionSize, 0u);
    EXPECT_GT(record->PerRequestExtensionSize, 0u);

    sc::Adapter& adapter = start();
    EXPECT_EQ(std::memcmp(&adapter.registration(), &*record, sizeof(HW_INITIALIZATION_DATA)), 0);
}

TEST_F(RegistrationTest, ARecordOfAnotherSizeIsRefusedAndNothingIsKept) {
    const ULONG sizes[] = {1, sizeof(HW_INITIALIZATION_DATA) - 4,
                           sizeof(HW_INITIALIZATION_DATA) + 4};
    for (ULONG size : sizes) {
        SCOPED_TRACE(size);
        auto image = ldr::Image::load("scfixture", {{"FixtureRecordSize", size}});
        EXPECT_EQ(image->entry_status(), STATUS_REVISION_MISMATCH);
        EXPECT_FALSE(sc::registration_of(image->driver_object()).has_value());
        try {
            sc::Adapter::start(image, device_options());
            ADD_FAILURE() << "started a driver that never registered";
        } catch (const ldr::LoadError& error) {
            EXPECT_THAT(error.what(), HasSubstr("did not register with the class driver"));
            EXPECT_THAT(error.what(), HasSubstr("0xC0000059"));
        }
    }
}

TEST_F(RegistrationTest, MissingPiecesAreInvalidParameters) {
    PDRIVER_OBJECT driver = hk::create_driver_object("direct");
    HW_INITIALIZATION_DATA no_entry = valid_record();
    no_entry.HwReceivePacket = nullptr;
    HW_INITIALIZATION_DATA record = valid_record();
    EXPECT_EQ(StreamClassRegisterAdapter(driver, nullptr, nullptr), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(StreamClassRegisterAdapter(nullptr, nullptr, &record), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(StreamClassRegisterAdapter(driver, nullptr, &no_entry), STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(sc::registration_of(driver).has_value());
    hk::delete_driver_object(driver);
}

TEST_F(RegistrationTest, ASecondRegistrationIsRefusedAndTheFirstStays) {
    PDRIVER_OBJECT driver = hk::create_driver_object("direct");
    HW_INITIALIZATION_DATA first = valid_record();
    HW_INITIALIZATION_DATA second = valid_record();
    second.DeviceExtensionSize = 99;
    EXPECT_EQ(StreamClassRegisterAdapter(driver, nullptr, &first), STATUS_SUCCESS);
    EXPECT_EQ(StreamClassRegisterAdapter(driver, nullptr, &second), STATUS_INVALID_DEVICE_REQUEST);
    ASSERT_TRUE(sc::registration_of(driver).has_value());
    EXPECT_EQ(sc::registration_of(driver)->DeviceExtensionSize, 16u);
    // The record is a copy: what the driver does with its own afterwards does not count.
    first.DeviceExtensionSize = 1;
    EXPECT_EQ(sc::registration_of(driver)->DeviceExtensionSize, 16u);
    hk::delete_driver_object(driver);
}

TEST_F(RegistrationTest, AKernelResetForgetsEveryRegistration) {
    PDRIVER_OBJECT driver = hk::create_driver_object("direct");
    HW_INITIALIZATION_DATA record = valid_record();
    ASSERT_EQ(StreamClassRegisterAdapter(driver, nullptr, &record), STATUS_SUCCESS);
    reset_kernel();
    EXPECT_FALSE(sc::registration_of(driver).has_value());
}

} // namespace
} // namespace sctest
