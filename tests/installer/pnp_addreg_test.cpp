// AddReg lines as they land in the device's driver key: each value type, the
// flags that decide whether a value is written, and keys and deletions.
#include "tests/installer/pnp_test_support.h"

namespace installer_test {
namespace {

struct AddRegCase {
    const char* name;
    std::string lines; // the [drv.AddReg] section's lines
    const char* subkey;
    const char* value_name;
    std::optional<hk::RegistryValue> expected; // none: the value must be absent
};

class AddRegTest : public ::testing::TestWithParam<AddRegCase> {};

TEST_P(AddRegTest, WritesTheDriverKey) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(
        sandbox, changed(kTestInf, {{"HKR,DriverData,Setting,0x00010001,7", GetParam().lines}}));
    ASSERT_TRUE(install(kTestId, inf)) << win32host::last_pnp_install_report().message;
    const auto key = win32host::load_driver_key(sandbox.devices().at(0));
    ASSERT_TRUE(key.ok()) << key.error().message;
    const auto holder =
        *GetParam().subkey ? key.value()->open_subkey(GetParam().subkey) : key.value();
    ASSERT_NE(holder, nullptr) << "no key " << GetParam().subkey;
    EXPECT_EQ(holder->get_value(GetParam().value_name), GetParam().expected);
}

using hk::RegistryValue;

INSTANTIATE_TEST_SUITE_P(
    Cases, AddRegTest,
    ::testing::Values(
        AddRegCase{"String", "HKR,,Name,,\"Quenmarid, Inc\"", "", "Name",
                   RegistryValue::string("Quenmarid, Inc")},
        AddRegCase{"NameAloneIsAnEmptyString", "HKR,,Name", "", "Name", RegistryValue::string("")},
        AddRegCase{"ExpandString", "HKR,,Path,0x00020000,%%SystemRoot%%\\x", "", "Path",
                   RegistryValue::expand_string("%SystemRoot%\\x")},
        AddRegCase{"MultiString", "HKR,,List,0x00010000,one,two,\"three, four\"", "", "List",
                   RegistryValue::multi_string({"one", "two", "three, four"})},
        AddRegCase{"DwordDecimal", "HKR,DriverData,TunerMode,0x00010001,16", "DriverData",
                   "TunerMode", RegistryValue::dword(16)},
        AddRegCase{"DwordHex", "HKR,DriverData,TunerI2CAddress,0x00010001,0xC2", "DriverData",
                   "TunerI2CAddress", RegistryValue::dword(0xC2)},
        AddRegCase{"Binary", "HKR,,Bytes,1,0a,FF,00", "", "Bytes",
                   RegistryValue::binary({0x0A, 0xFF, 0x00})},
        AddRegCase{"OtherTypeAsBytes", "HKR,,Wide,0x000B0001,01,00,00,00,00,00,00,00", "", "Wide",
                   RegistryValue::binary({1, 0, 0, 0, 0, 0, 0, 0}, REG_QWORD)},
        AddRegCase{"DefaultValue", "HKR,DriverData,,,\"default\"", "DriverData", "",
                   RegistryValue::string("default")},
        AddRegCase{"KeyOnly", "HKR,\"Sub\\Deeper\"", "Sub\\Deeper", "Missing", std::nullopt},
        AddRegCase{"NoClobberKeepsTheFirst", "HKR,,Kept,0x00010001,1\nHKR,,Kept,0x00010003,2", "",
                   "Kept", RegistryValue::dword(1)},
        AddRegCase{"NoClobberWritesWhenAbsent", "HKR,,Kept,0x00010003,2", "", "Kept",
                   RegistryValue::dword(2)},
        AddRegCase{"OverwriteOnlySkipsAbsent", "HKR,,Only,0x00010021,2", "", "Only", std::nullopt},
        AddRegCase{"OverwriteOnlyReplaces", "HKR,,Only,0x00010001,1\nHKR,,Only,0x00010021,2", "",
                   "Only", RegistryValue::dword(2)},
        AddRegCase{"DeleteValue", "HKR,,Gone,,x\nHKR,,Gone,0x00000004", "", "Gone", std::nullopt},
        AddRegCase{"Append", "HKR,,List,0x00010000,a,b\nHKR,,List,0x00010008,b,c", "", "List",
                   RegistryValue::multi_string({"a", "b", "c"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddReg, DeletingASubkeyRemovesItsTree) {
    Win32Sandbox sandbox;
    const std::string inf =
        write_package(sandbox, changed(kTestInf, {{"HKR,DriverData,Setting,0x00010001,7",
                                                   "HKR,Old\\Inner,V,,x\nHKR,Old,,0x00000004"}}));
    ASSERT_TRUE(install(kTestId, inf)) << win32host::last_pnp_install_report().message;
    const auto key = win32host::load_driver_key(sandbox.devices().at(0)).value();
    EXPECT_EQ(key->open_subkey("Old"), nullptr);
}

struct BadAddRegCase {
    const char* name;
    std::string line;
    const char* message_part;
};

class BadAddRegTest : public ::testing::TestWithParam<BadAddRegCase> {};

TEST_P(BadAddRegTest, RefusesTheWholeInstall) {
    Win32Sandbox sandbox;
    const std::string inf = write_package(
        sandbox, changed(kTestInf, {{"HKR,DriverData,Setting,0x00010001,7",
                                     std::string("HKR,,First,,x\n") + GetParam().line}}));
    EXPECT_FALSE(install(kTestId, inf));
    const auto report = win32host::last_pnp_install_report();
    EXPECT_EQ(report.line, 32u);
    EXPECT_NE(report.message.find(GetParam().message_part), std::string::npos) << report.message;
    EXPECT_TRUE(sandbox.devices().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAddRegTest,
    ::testing::Values(
        BadAddRegCase{"DwordTooBig", "HKR,,V,0x00010001,0x100000000", "fits 32 bits"},
        BadAddRegCase{"DwordTwoNumbers", "HKR,,V,0x00010001,1,2", "one number"},
        BadAddRegCase{"BadHexByte", "HKR,,V,1,0a,zz", "\"zz\" is not a hex byte"},
        BadAddRegCase{"StringWithTwoFields", "HKR,,V,,a,b", "one data field"},
        BadAddRegCase{"FlagsNotANumber", "HKR,,V,abc,1", "flags \"abc\""},
        BadAddRegCase{"UnknownType", "HKR,,V,0x00030000,1", "unknown value type"},
        BadAddRegCase{"AppendToDword", "HKR,,V,0x00010009,1", "REG_MULTI_SZ values only"},
        BadAddRegCase{"BadSubkey", "HKR,\"a\\\\b\",V,,x", "subkey"},
        BadAddRegCase{"KeyedLine", "Name=HKR,,V", "has no key"},
        BadAddRegCase{"StringNotUtf8", "HKR,,V,,\"\xff\"", "not valid UTF-8"},
        BadAddRegCase{"MultiStringNotUtf8", "HKR,,V,0x00010000,a,\"\xfe\"", "not valid UTF-8"},
        BadAddRegCase{"DeleteTheDriverKey", "HKR,,,0x00000004", "deleting the driver key"},
        BadAddRegCase{"SubkeyTooDeep",
                      [] {
                          std::string path = "k";
                          for (int i = 0; i < 600; ++i) {
                              path += "\\k";
                          }
                          return "HKR,\"" + path + "\",V,,x";
                      }(),
                      "subkey"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace installer_test
