// Reading the device store back, as tvcard does to boot the installed card,
// and what a damaged store or several installers at once do to it.
#include "platform/kernel/registry/reg_file.h"
#include "tests/installer/pnp_test_support.h"

#include <functional>

namespace installer_test {
namespace {

TEST(DeviceStore, MissingStoreHoldsNoDevices) {
    Win32Sandbox sandbox;
    const auto devices = win32host::read_device_store(sandbox.root() / "never-made");
    ASSERT_TRUE(devices.ok());
    EXPECT_TRUE(devices.value().empty());
    EXPECT_FALSE(std::filesystem::exists(sandbox.root() / "never-made"));
}

TEST(DeviceStore, DefaultFolderIsTheSettingsOne) {
    Win32Sandbox sandbox;
    EXPECT_EQ(win32host::default_device_store_dir(), sandbox.store);
    const std::string inf = write_package(sandbox, kTestInf);
    ASSERT_TRUE(install(kTestId, inf));
    const auto devices = win32host::read_device_store();
    ASSERT_TRUE(devices.ok());
    EXPECT_EQ(devices.value().size(), 1u);
}

TEST(DeviceStore, StoreMovesWithItsFolder) {
    Win32Sandbox sandbox;
    ASSERT_TRUE(install(kTestId, write_package(sandbox, kTestInf)));
    const auto moved = sandbox.root() / "moved";
    std::filesystem::rename(sandbox.store, moved);
    const auto devices = win32host::read_device_store(moved);
    ASSERT_TRUE(devices.ok());
    const auto key = win32host::load_driver_key(devices.value().at(0));
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key.value()->open_subkey("DriverData")->get_dword("Setting"), 7u);
}

struct DamageCase {
    const char* name;
    std::function<std::string(std::string)> damage;
    const char* message_part;
};

class DamagedStoreTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStoreTest, ReadingSaysWhatIsWrong) {
    Win32Sandbox sandbox;
    ASSERT_TRUE(install(kTestId, write_package(sandbox, kTestInf)));
    const auto file = sandbox.store / "devices.json";
    write_text(file, GetParam().damage(read_text(file)));
    const auto devices = win32host::read_device_store(sandbox.store);
    ASSERT_FALSE(devices.ok());
    EXPECT_NE(devices.error().message.find(GetParam().message_part), std::string::npos)
        << devices.error().message;
    // An installer refuses to write over it.
    EXPECT_FALSE(install("PCI\\VEN_1234", "D:\\pkg\\test.inf"));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
}

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStoreTest,
    ::testing::Values(
        DamageCase{"Truncated", [](std::string t) { return t.substr(0, t.size() / 2); }, "damaged"},
        DamageCase{"NotJson", [](std::string) { return std::string("hello"); }, "devices.json"},
        DamageCase{"MissingField",
                   [](std::string t) { return replace_first(t, "\"service\"", "\"servise\""); },
                   "service"},
        DamageCase{"WrongFormat",
                   [](std::string t) { return replace_first(t, "\"format\": 1", "\"format\": 7"); },
                   "unknown store format 7"},
        DamageCase{"KeyFileOutsideTheStore",
                   [](std::string t) { return replace_first(t, "\"Class/", "\"../../"); },
                   "lies outside the store"},
        DamageCase{"NegativeServiceType",
                   [](std::string t) {
                       return replace_first(t, "\"service_type\": 1", "\"service_type\": -1");
                   },
                   "service_type -1 is not a number from 0 to 4294967295"},
        DamageCase{"StartTypeBeyondADword",
                   [](std::string t) {
                       return replace_first(t, "\"start_type\": 3", "\"start_type\": 4294967296");
                   },
                   "start_type 4294967296 is not a number from 0 to 4294967295"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceStore, KeyFileHoldingAnotherKeyIsRefused) {
    Win32Sandbox sandbox;
    ASSERT_TRUE(install(kTestId, write_package(sandbox, kTestInf)));
    auto device = sandbox.devices().at(0);
    const auto key = win32host::load_driver_key(device).value();
    ASSERT_TRUE(hk::save_reg_file(device.driver_key_file, *key,
                                  "HKEY_LOCAL_MACHINE\\SYSTEM\\Elsewhere\\0000")
                    .ok());
    const auto loaded = win32host::load_driver_key(device);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().message.find("not the device's driver key"), std::string::npos);
}

} // namespace
} // namespace installer_test
