// The Plug and Play installer stand-in: what it records for an installed
// device, and how it refuses packages it cannot install.
#include "platform/kernel/registry/reg_file.h"
#include "platform/win32/inf_file.h"
#include "tests/installer/pnp_test_support.h"

namespace installer_test {
namespace {

const char* kClassKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                        "{4d36e96c-e325-11ce-bfc1-08002be10318}\\";

TEST(PnpInstall, RecordsTheDeviceAndWritesItsDriverKey) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(sandbox, kTestInf);
    ASSERT_TRUE(install(kTestId, inf)) << win32host::last_pnp_install_report().message;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    const auto devices = sandbox.devices();
    ASSERT_EQ(devices.size(), 1u);
    win32host::InstalledDevice expected;
    expected.hardware_id = kTestId;
    expected.description = "Test Device";
    expected.manufacturer = "Test Maker";
    expected.inf_path = inf;
    expected.inf_host_path = sandbox.drive_d / "pkg" / "test.inf";
    expected.inf_section = "drv.NT";
    expected.class_name = "MEDIA";
    expected.class_guid = "{4d36e96c-e325-11ce-bfc1-08002be10318}";
    expected.provider = "Test Provider";
    expected.driver_date = "01/02/2025";
    expected.driver_version = "2.1.0.7";
    expected.service = "drv";
    expected.service_type = 1;
    expected.start_type = 3;
    expected.error_control = 1;
    expected.driver_file = "drv.sys";
    expected.driver_file_source = sandbox.drive_d / "pkg" / "drv.sys";
    expected.driver_key_path = std::string(kClassKey) + "0000";
    expected.driver_key_file =
        sandbox.store / "Class" / "{4d36e96c-e325-11ce-bfc1-08002be10318}" / "0000.reg";
    EXPECT_EQ(devices[0], expected);

    const auto key = win32host::load_driver_key(devices[0]);
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key.value()->get_string("DriverDesc"), "Test Device");
    EXPECT_EQ(key.value()->get_string("ProviderName"), "Test Provider");
    EXPECT_EQ(key.value()->get_string("DriverVersion"), "2.1.0.7");
    EXPECT_EQ(key.value()->get_string("InfSection"), "drv");
    EXPECT_EQ(key.value()->get_string("InfSectionExt"), ".NT");
    EXPECT_EQ(key.value()->get_string("MatchingDeviceId"), "pci\\ven_1234&dev_0001");
    ASSERT_NE(key.value()->open_subkey("DriverData"), nullptr);
    EXPECT_EQ(key.value()->open_subkey("DriverData")->get_dword("Setting"), 7u);
}

TEST(PnpInstall, CompatibleIdAndSecondDeviceTakeTheNextSlot) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(sandbox, kTestInf);
    ASSERT_TRUE(install(kTestId, inf));
    ASSERT_TRUE(install("pci\\ven_1234", inf)); // listed as a compatible id
    const auto devices = sandbox.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].driver_key_path, std::string(kClassKey) + "0001");
    EXPECT_TRUE(std::filesystem::exists(devices[1].driver_key_file));
}

TEST(PnpInstall, ReinstallKeepsTheSlotAndTheValuesTheDriverWrote) {
    Win32Sandbox sandbox;
    const std::string inf =
        write_package(sandbox, changed(kTestInf, {{"HKR,DriverData,Setting,0x00010001,7",
                                                   "HKR,DriverData,Setting,0x00010001,7\n"
                                                   "HKR,DriverData,Kept,0x00010003,1"}}));
    ASSERT_TRUE(install(kTestId, inf));
    // The driver changes its values later, as a running driver does.
    auto device = sandbox.devices().at(0);
    auto key = win32host::load_driver_key(device).value();
    key->open_subkey("DriverData")->set_dword("Kept", 5);
    key->open_subkey("DriverData")->set_dword("Setting", 9);
    ASSERT_TRUE(hk::save_reg_file(device.driver_key_file, *key, device.driver_key_path).ok());

    // Without the force flag the same driver is not installed again.
    EXPECT_FALSE(install(kTestId, inf, 0));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);

    ASSERT_TRUE(install(kTestId, inf));
    ASSERT_EQ(sandbox.devices().size(), 1u);
    EXPECT_EQ(sandbox.devices().at(0).driver_key_path, device.driver_key_path);
    key = win32host::load_driver_key(sandbox.devices().at(0)).value();
    EXPECT_EQ(key->open_subkey("DriverData")->get_dword("Kept"), 5u);    // no clobber
    EXPECT_EQ(key->open_subkey("DriverData")->get_dword("Setting"), 7u); // the INF's again
}

TEST(PnpInstall, SourcesFollowTheDiskLayoutAndIgnoreCase) {
    Win32Sandbox sandbox;
    const std::string inf_text = changed(
        kTestInf, {{"1=%Disk%,,,", "1=%Disk%,,,\\drivers"}, {"drv.sys=1", "drv.sys=1,amd64"}});
    write_text(sandbox.drive_d / "pkg" / "test.inf", inf_text);
    write_text(sandbox.drive_d / "pkg" / "Drivers" / "AMD64" / "DRV.SYS", "image");
    ASSERT_TRUE(install(kTestId, "D:\\pkg\\test.inf"))
        << win32host::last_pnp_install_report().message;
    EXPECT_EQ(sandbox.devices().at(0).driver_file_source,
              sandbox.drive_d / "pkg" / "Drivers" / "AMD64" / "DRV.SYS");
}

TEST(PnpInstall, Utf16InfInstalls) {
    Win32Sandbox sandbox;
    std::string utf16 = "\xFF\xFE";
    for (const char c : kTestInf) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string inf = write_package(sandbox, utf16);
    EXPECT_TRUE(install(kTestId, inf)) << win32host::last_pnp_install_report().message;
}

TEST(PnpInstall, ServesTheArchitectureInForce) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(sandbox, kTestInf);
    sandbox.adjust([](auto& s) { s.architecture = "x86"; });
    ASSERT_TRUE(install(kTestId, inf));
    // [Maker.NTx86] does not list the compatible id.
    EXPECT_FALSE(install("PCI\\VEN_1234", inf));
    EXPECT_EQ(GetLastError(), ERROR_NO_COMPAT_DRIVERS);
}

struct RefusalCase {
    const char* name;
    std::vector<Replacement> changes;
    const char* hardware_id;
    DWORD error;
    std::size_t line;
    const char* message_part;
};

class PnpRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PnpRefusalTest, RefusesWithTheReasonAndChangesNothing) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(sandbox, changed(kTestInf, GetParam().changes));
    std::filesystem::remove(sandbox.drive_d / "pkg" / "gone.sys");

    EXPECT_FALSE(install(GetParam().hardware_id, inf));
    EXPECT_EQ(GetLastError(), GetParam().error) << win32host::win32_error_name(GetLastError());
    const auto report = win32host::last_pnp_install_report();
    EXPECT_FALSE(report.succeeded);
    EXPECT_EQ(report.line, GetParam().line) << report.message;
    EXPECT_NE(report.message.find(GetParam().message_part), std::string::npos) << report.message;
    EXPECT_EQ(report.message.rfind(inf + ": ", 0), 0u) << report.message;
    EXPECT_TRUE(sandbox.devices().empty());
    EXPECT_FALSE(std::filesystem::exists(sandbox.store / "Class"));
    EXPECT_NE(read_text(sandbox.store / "setupapi.log").find(report.message), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PnpRefusalTest,
    ::testing::Values(RefusalCase{"NotServed",
                                  {},
                                  "PCI\\VEN_1234&DEV_0002",
                                  ERROR_NO_COMPAT_DRIVERS,
                                  0,
                                  "does not serve hardware id \"PCI\\VEN_1234&DEV_0002\""},
                      RefusalCase{"Malformed",
                                  {{"Class=MEDIA", "Class=\"MEDIA"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  3,
                                  "line 3: unterminated quoted string"},
                      RefusalCase{"NoVersion",
                                  {{"[Version]", "[Versions]"}},
                                  kTestId,
                                  ERROR_WRONG_INF_STYLE,
                                  0,
                                  "no [Version] section"},
                      RefusalCase{"WrongSignature",
                                  {{"$Windows NT$", "$Windows 95$"}},
                                  kTestId,
                                  ERROR_WRONG_INF_STYLE,
                                  2,
                                  "Signature is \"$Windows 95$\""},
                      RefusalCase{"NoClassGuid",
                                  {{"ClassGuid=", "ClassGUIDs="}},
                                  kTestId,
                                  ERROR_LINE_NOT_FOUND,
                                  1,
                                  "no ClassGuid"},
                      RefusalCase{"BadClassGuid",
                                  {{"-BFC1-", "-BFC1"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  4,
                                  "is not of the form"},
                      RefusalCase{"BadDriverVer",
                                  {{"01/02/2025", "13/02/2025"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  6,
                                  "DriverVer"},
                      RefusalCase{"ModelsSectionMissing",
                                  {{"[Maker.NTamd64]", "[Maker.NTia64]"}},
                                  kTestId,
                                  ERROR_SECTION_NOT_FOUND,
                                  9,
                                  "models section [Maker.NTamd64] does not exist"},
                      RefusalCase{"OtherArchitectureOnly",
                                  {{"Maker,NTx86,NTamd64", "Maker,NTx86"}},
                                  kTestId,
                                  ERROR_NO_COMPAT_DRIVERS,
                                  8,
                                  "serves the NTamd64 platform"},
                      RefusalCase{"InstallSectionMissing",
                                  {{"[drv.NT]", "[drv.NTx86]"}},
                                  kTestId,
                                  ERROR_SECTION_NOT_FOUND,
                                  15,
                                  "install section [drv] does not exist"},
                      RefusalCase{"CopyFilesSectionMissing",
                                  {{"CopyFiles=drv.Files", "CopyFiles=drv.Filez"}},
                                  kTestId,
                                  ERROR_SECTION_NOT_FOUND,
                                  24,
                                  "CopyFiles section [drv.Filez]"},
                      RefusalCase{"DriverFileMissing",
                                  {{"drv.sys\n\n[drv.AddReg]", "gone.sys\n\n[drv.AddReg]"},
                                   {"drv.sys=1", "gone.sys=1"},
                                   {"%12%\\drv.sys", "%12%\\gone.sys"}},
                                  kTestId,
                                  ERROR_FILE_NOT_FOUND,
                                  28,
                                  "driver file \"gone.sys\" is missing"},
                      RefusalCase{"FileNotListed",
                                  {{"drv.sys=1", "other.sys=1"}},
                                  kTestId,
                                  ERROR_LINE_NOT_FOUND,
                                  28,
                                  "\"drv.sys\" is not listed in [SourceDisksFiles]"},
                      RefusalCase{"DiskNotListed",
                                  {{"drv.sys=1", "drv.sys=2"}},
                                  kTestId,
                                  ERROR_LINE_NOT_FOUND,
                                  21,
                                  "disk 2"},
                      RefusalCase{"AddRegSectionMissing",
                                  {{"AddReg=drv.AddReg", "AddReg=drv.AddReg,more"}},
                                  kTestId,
                                  ERROR_SECTION_NOT_FOUND,
                                  25,
                                  "AddReg section [more]"},
                      RefusalCase{"AddRegOtherRoot",
                                  {{"HKR,DriverData", "HKLM,DriverData"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  31,
                                  "root \"HKLM\" is not served"},
                      RefusalCase{"AddRegBadDword",
                                  {{"0x00010001,7", "0x00010001,seven"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  31,
                                  "REG_DWORD value takes one number"},
                      RefusalCase{"AddRegUnknownFlags",
                                  {{"0x00010001,7", "0x00010101,7"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  31,
                                  "unknown flags 0x00000100"},
                      RefusalCase{"NoServicesSection",
                                  {{"[drv.NT.Services]", "[drv.Services]"}},
                                  kTestId,
                                  ERROR_NO_ASSOCIATED_SERVICE,
                                  0,
                                  "no [drv.NT.Services] section"},
                      RefusalCase{"NoFunctionService",
                                  {{"drv,0x00000002", "drv,0x00000000"}},
                                  kTestId,
                                  ERROR_NO_ASSOCIATED_SERVICE,
                                  33,
                                  "no AddService line with flag 0x2"},
                      RefusalCase{"ServiceSectionMissing",
                                  {{"[drv.Service]", "[drv.Servic]"}},
                                  kTestId,
                                  ERROR_SECTION_NOT_FOUND,
                                  34,
                                  "service install section [drv.Service]"},
                      RefusalCase{"NoServiceBinary",
                                  {{"ServiceBinary=", "ServiceBinaries="}},
                                  kTestId,
                                  ERROR_LINE_NOT_FOUND,
                                  36,
                                  "has no ServiceBinary"},
                      RefusalCase{"BinaryNotCopied",
                                  {{"%12%\\drv.sys", "%12%\\other.sys"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  40,
                                  "\"other.sys\", which the INF does not copy"},
                      RefusalCase{"NotAKernelDriver",
                                  {{"ServiceType=1", "ServiceType=16"}},
                                  kTestId,
                                  ERROR_GENERAL_SYNTAX,
                                  37,
                                  "not a kernel driver"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CallRefusalCase {
    const char* name;
    const char* hardware_id;
    const char* inf_path;
    DWORD flags;
    DWORD error;
};

class PnpCallRefusalTest : public ::testing::TestWithParam<CallRefusalCase> {};

TEST_P(PnpCallRefusalTest, RefusesBadArguments) {
    Win32Sandbox sandbox;
    write_package(sandbox, kTestInf);
    BOOL reboot = FALSE;
    EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesA(
        nullptr, GetParam().hardware_id, GetParam().inf_path, GetParam().flags, &reboot));
    EXPECT_EQ(GetLastError(), GetParam().error);
    EXPECT_TRUE(sandbox.devices().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PnpCallRefusalTest,
    ::testing::Values(
        CallRefusalCase{"NoHardwareId", nullptr, "D:\\pkg\\test.inf", 1, ERROR_INVALID_PARAMETER},
        CallRefusalCase{"NoInf", kTestId, nullptr, 1, ERROR_INVALID_PARAMETER},
        CallRefusalCase{"RelativePath", kTestId, "pkg\\test.inf", 1, ERROR_INVALID_PARAMETER},
        CallRefusalCase{"UnknownFlags", kTestId, "D:\\pkg\\test.inf", 8, ERROR_INVALID_FLAGS},
        CallRefusalCase{"InfMissing", kTestId, "D:\\pkg\\none.inf", 1, ERROR_FILE_NOT_FOUND},
        CallRefusalCase{"UnmappedDrive", kTestId, "Q:\\pkg\\test.inf", 1, ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PnpInstall, HugeInfIsRefusedUnread) {
    Win32Sandbox sandbox;
    const std::string inf =
        write_package(sandbox, kTestInf + std::string(win32host::kMaxInfFileBytes, ';'));
    EXPECT_FALSE(install(kTestId, inf));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
}

// A store that cannot be written cannot hold its log either: the attempt's
// line still reaches someone, on standard error.
TEST(PnpInstall, AStoreThatCannotBeWrittenStillLogsTheAttempt) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(sandbox, kTestInf);
    std::filesystem::remove_all(sandbox.store);
    write_text(sandbox.store, "a file where the store folder should be");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(install(kTestId, inf));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_NE(
        said.find("setupapi.log: cannot write " + (sandbox.store / "setupapi.log").string() + " ("),
        std::string::npos)
        << said;
    EXPECT_NE(said.find(" refused: device store: "), std::string::npos) << said;
    EXPECT_NE(said.find("[ERROR_WRITE_FAULT (29)]\n"), std::string::npos) << said;
}

} // namespace
} // namespace installer_test
