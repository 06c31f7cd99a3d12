// Several installers writing one device store at once: every device lands,
// each in a slot of its own.
#include "tests/installer/pnp_test_support.h"

#include <algorithm>
#include <set>
#include <thread>

namespace installer_test {
namespace {

TEST(DeviceStore, InstallersAtOnceLoseNoDevice) {
    Win32Sandbox sandbox;
    constexpr int kDevices = 8;
    std::string models;
    for (int i = 0; i < kDevices; ++i) {
        models += "%Desc%=drv,PCI\\VEN_1234&DEV_10" + std::to_string(i) + "\n";
    }
    const std::string inf = write_package(
        sandbox, changed(kTestInf, {{"%Desc%=drv,PCI\\VEN_1234&DEV_0001,PCI\\VEN_1234", models}}));
    std::vector<std::thread> installers;
    std::vector<BOOL> results(kDevices, FALSE);
    for (int i = 0; i < kDevices; ++i) {
        installers.emplace_back([&, i] {
            const std::string id = "PCI\\VEN_1234&DEV_10" + std::to_string(i);
            results[i] = UpdateDriverForPlugAndPlayDevicesA(nullptr, id.c_str(), inf.c_str(),
                                                            INSTALLFLAG_FORCE, nullptr);
        });
    }
    for (auto& t : installers) {
        t.join();
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), TRUE), kDevices);
    const auto devices = sandbox.devices();
    ASSERT_EQ(devices.size(), static_cast<std::size_t>(kDevices));
    std::set<std::string> slots;
    for (const auto& device : devices) {
        slots.insert(device.driver_key_path);
        EXPECT_TRUE(win32host::load_driver_key(device).ok());
    }
    EXPECT_EQ(slots.size(), static_cast<std::size_t>(kDevices));
}

} // namespace
} // namespace installer_test
