// The crossbar's build of the bus-access library: the same transfers and
// results, but not a word in the debugger and never a stop in it.
#include "tests/shared/bus_test_fixture.h"

#include "platform/kernel/io/io_manager.h"
#include "platform/kernel/pool/pool.h"
#include "shared/btgpio.h"
#include "shared/registry_access.h"

// The crossbar image's own switches, which the library reads in this flavour.
extern "C" {
LONG DebugLevel = 2;
LONG BreakOnError = 1;
}

namespace {

UCHAR kBytes[2] = {0x12, 0x34};

class VandikFlavourTest : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        hk::set_debugger_attached(true);
    }
};

} // namespace

TEST_F(VandikFlavourTest, TransfersBehaveAlikeButPrintNothing) {
    EXPECT_EQ(I2CWrite(&i2c_, fake::device(), 0x80, kBytes, 2), 1u);
    EXPECT_EQ(fake::i2c_access_lines(),
              (std::vector<std::string>{"open@100000", "2:80:11@100000", "2:12:10@100000",
                                        "2:34:12@100000", "close:5A@100000"}));

    fake::reset();
    fake::i2c_script().open_result = 1;
    EXPECT_EQ(I2CWrite(&i2c_, fake::device(), 0x80, kBytes, 2), 0u);
    EXPECT_EQ(fake::i2c_calls().size(), 16u);
    EXPECT_TRUE(bus_mutex_free());

    fake::reset();
    fake::i2c_script().access_result = [](int, const I2CAccessBlock&) -> ULONG { return 1; };
    UCHAR byte = 0;
    EXPECT_EQ(I2CReadRegister(&i2c_, fake::device(), 0x80, 0, &byte, 1), 0u);

    EXPECT_EQ(hk::debug_text(), "");
    EXPECT_EQ(hk::debug_break_count(), 0u);
}

TEST_F(VandikFlavourTest, GpioFailuresAreSilent) {
    fake::gpio_script().open_pins_result = 1;
    fake::gpio_script().close_status = 3;
    EXPECT_EQ(GPIOWrite(&gpio_, fake::device(), 0xFF, 0x08), 0u);
    fake::gpio_script().open_status = 9;
    ULONG value = 0, mask = 8;
    EXPECT_EQ(GPIORead(&gpio_, fake::device(), &value, &mask), 0u);
    EXPECT_EQ(hk::debug_text(), "");
}

TEST_F(VandikFlavourTest, RegistryAndQueryFailuresAreSilentAndNeverStop) {
    PDRIVER_OBJECT driver = hk::create_driver_object("toycapture");
    PDEVICE_OBJECT device = hk::create_device_object(driver, 0, 1, "toycapture-xbar");

    // No driver key, then a name that does not fit.
    EXPECT_EQ(OpenDriverKey(device), nullptr);
    UNICODE_STRING name;
    EXPECT_FALSE(NT_SUCCESS(PrepareKeyName(&name, std::string(90, 'x').c_str(), 1)));

    // No IRP for the query, with a debugger attached.
    hk::AllocationFault fault;
    fault.kind = hk::AllocationKind::Irp;
    fault.count = 2;
    hk::inject_allocation_fault(fault);
    I2CInterfaceRecord i2c{};
    GPIOInterfaceRecord gpio{};
    EXPECT_EQ(I2CGetInterface(&i2c, device), 0u);
    EXPECT_EQ(GPIOGetInterface(&gpio, device), 0u);

    EXPECT_EQ(hk::debug_text(), "");
    EXPECT_EQ(hk::debug_break_count(), 0u);
    hk::delete_device_object(device);
    hk::delete_driver_object(driver);
}
