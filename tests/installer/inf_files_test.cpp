// The project's own INF files: each reads cleanly, serves exactly its devices
// on both platforms it names, and writes the built-in card's settings.
#include "platform/win32/inf_file.h"
#include "tests/installer/pnp_test_support.h"

namespace installer_test {
namespace {

struct InfFileCase {
    const char* inf;
    std::vector<std::string> hardware_ids;
    const char* service;
    std::vector<std::pair<std::string, std::uint32_t>> driver_data;
};

const std::vector<InfFileCase> kInfFiles = {
    {"sedrin.inf", {kVideoId, kAudioId}, "sedrin", {}},
    {"plimtor.inf",
     {kTunerId},
     "plimtor",
     {{"TunerType", 5},
      {"TunerBrand", 6},
      {"TunerI2CAddress", 0xC2},
      {"TunerInput", 0},
      {"TunerMode", 1},
      {"TrackingTimeMilliSec", 250}}},
    {"vandik.inf", {kCrossbarId}, "vandik", {{"LastVideoSource", 1}, {"AudioType", 1}}},
};

const std::vector<std::string> kCardIds = {kVideoId, kAudioId, kTunerId, kCrossbarId};

class ProjectInfTest : public ::testing::TestWithParam<std::tuple<InfFileCase, const char*>> {};

TEST_P(ProjectInfTest, InstallsItsDevicesWithTheCardSettings) {
    const auto& [c, architecture] = GetParam();
    Win32Sandbox sandbox;
    sandbox.adjust([arch = architecture](auto& s) { s.architecture = arch; });
    sandbox.make_media(sandbox.drive_d / "media", {c.inf});
    const std::string inf = std::string("D:\\media\\") + c.inf;

    for (const std::string& id : kCardIds) {
        const bool served =
            std::find(c.hardware_ids.begin(), c.hardware_ids.end(), id) != c.hardware_ids.end();
        EXPECT_EQ(install(id, inf), served ? TRUE : FALSE)
            << id << ": " << win32host::last_pnp_install_report().message;
    }
    const auto devices = sandbox.devices();
    ASSERT_EQ(devices.size(), c.hardware_ids.size());
    for (const auto& device : devices) {
        EXPECT_EQ(device.service, c.service);
        EXPECT_EQ(device.driver_file, std::string(c.service) + ".sys");
        EXPECT_EQ(device.class_name, "MEDIA");
        EXPECT_EQ(device.start_type, 3u);
        const auto key = win32host::load_driver_key(device).value();
        EXPECT_EQ(key->get_string("NTMPDriver"), std::string(c.service) + ".sys");
        const auto data = key->open_subkey("DriverData");
        if (c.driver_data.empty()) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->values().size(), c.driver_data.size());
        for (const auto& [name, value] : c.driver_data) {
            EXPECT_EQ(data->get_value(name), hk::RegistryValue::dword(value)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProjectInfTest,
                         ::testing::Combine(::testing::ValuesIn(kInfFiles),
                                            ::testing::Values("amd64", "x86")),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).inf;
                             name = name.substr(0, name.find('.'));
                             return name + "_" + std::get<1>(info.param);
                         });

TEST(ProjectInf, EveryFileReadsWithoutNotesBeyondThePlatformsOwnSections) {
    for (const auto& c : kInfFiles) {
        const auto inf = win32host::parse_inf_text(read_text(Win32Sandbox::project_inf(c.inf)));
        ASSERT_TRUE(inf.ok()) << c.inf << ": " << inf.error().to_string();
        EXPECT_NE(inf->section("DestinationDirs"), nullptr) << c.inf;
    }
    Win32Sandbox sandbox;
    sandbox.make_media(sandbox.drive_d / "media");
    ASSERT_TRUE(install(kTunerId, "D:\\media\\plimtor.inf"));
    for (const std::string& note : win32host::last_pnp_install_report().notes) {
        EXPECT_TRUE(note.rfind("Include=", 0) == 0 || note.rfind("Needs=", 0) == 0) << note;
    }
}

} // namespace
} // namespace installer_test
