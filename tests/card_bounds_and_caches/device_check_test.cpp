// The capture driver checks the device a call names once and trusts it while
// no device object comes or goes; a child of a card that is gone, or a
// stranger's device made since, is still refused.
#include "card/capture/capture_entry_points.h"

#include "tests/card_models/model_fixture.h"

#include "platform/kernel/io/io_manager.h"

namespace {

class DeviceCheckTest : public modeltest::ModelTest {
  protected:
    ULONG open(PDEVICE_OBJECT device) {
        I2CAccessBlock block{};
        block.ClockRate = modeltest::kStandard;
        const ULONG result = card::CaptureI2cOpen(device, 1, &block);
        if (result == 0 && block.Status == 0) {
            block.ClockRate = modeltest::kStandard;
            card::CaptureI2cOpen(device, 0, &block);
        }
        return result;
    }
};

TEST_F(DeviceCheckTest, AChildOfACardThatIsGoneIsRefused) {
    PDEVICE_OBJECT child = card_->tuner_device();
    EXPECT_EQ(open(child), 0u);
    EXPECT_EQ(open(child), 0u);
    const std::uint64_t before = hk::io_device_generation();
    card_.reset();
    EXPECT_NE(hk::io_device_generation(), before);
    EXPECT_FALSE(hk::io_device_is_live(child));
    EXPECT_EQ(open(child), card::kCaptureBadParameter);
}

TEST_F(DeviceCheckTest, TheCheckFollowsEachDeviceNamed) {
    EXPECT_EQ(open(card_->tuner_device()), 0u);
    PDRIVER_OBJECT other = hk::create_driver_object("other");
    PDEVICE_OBJECT stranger = hk::create_device_object(other, 16, 1, "stranger");
    EXPECT_EQ(open(stranger), card::kCaptureBadParameter);
    EXPECT_EQ(open(card_->crossbar_device()), 0u);
    EXPECT_EQ(open(stranger), card::kCaptureBadParameter);
    EXPECT_EQ(open(card_->tuner_device()), 0u);
    hk::delete_device_object(stranger);
    hk::delete_driver_object(other);
    EXPECT_EQ(open(card_->tuner_device()), 0u);
}

} // namespace
