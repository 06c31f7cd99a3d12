// Each value form of a .reg file, as it reads into the tree.
#include "tests/kernel_registry/registry_test_support.h"

namespace {

using hk::RegistryValue;
using regtest::reg_file;

struct ValueCase {
    const char* label;
    std::string line;     // the value line(s) under one key; the value is "A"
    RegistryValue expect; // what "A" holds after reading
};

class ValueForms : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueForms, ReadIntoTheTypedValue) {
    const auto& c = GetParam();
    auto parsed = hk::parse_reg_text(reg_file("[HKEY_LOCAL_MACHINE\\X]\r\n" + c.line + "\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    const auto value = parsed->key->get_value("A");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, c.expect.type);
    EXPECT_EQ(value->data, c.expect.data);
}

INSTANTIATE_TEST_SUITE_P(
    RegFile, ValueForms,
    ::testing::Values(
        ValueCase{"string", R"("A"="text")", RegistryValue::string("text")},
        ValueCase{"string_escapes", R"("A"="say \"hi\" in C:\\dir\\")",
                  RegistryValue::string(R"(say "hi" in C:\dir\)")},
        ValueCase{"empty_string", R"("A"="")", RegistryValue::string("")},
        ValueCase{"utf8_string", "\"A\"=\"\xC3\xBF\xE2\x82\xAC\xF0\x9F\x98\x80\"",
                  RegistryValue::string("\xC3\xBF\xE2\x82\xAC\xF0\x9F\x98\x80")},
        ValueCase{"dword", R"("A"=dword:0000000a)", RegistryValue::dword(10)},
        ValueCase{"dword_upper", R"("A"=DWORD:FFFFFFFF)", RegistryValue::dword(0xFFFFFFFF)},
        ValueCase{"dword_short", R"("A"=dword:5)", RegistryValue::dword(5)},
        ValueCase{"blanks_around_equals", "\"A\" =\tdword:00000001  ", RegistryValue::dword(1)},
        ValueCase{"binary", R"("A"=hex:01,02,ff)", RegistryValue::binary({1, 2, 0xFF})},
        ValueCase{"empty_binary", R"("A"=hex:)", RegistryValue::binary({})},
        ValueCase{"expand_string", R"("A"=hex(2):25,00,50,00,25,00,00,00)",
                  RegistryValue::expand_string("%P%")},
        ValueCase{"multi_string", R"("A"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00)",
                  RegistryValue::multi_string({"a", "bc"})},
        ValueCase{"qword", R"("A"=hex(b):08,07,06,05,04,03,02,01)",
                  RegistryValue::qword(0x0102030405060708ull)},
        ValueCase{"none", R"("A"=hex(0):)", RegistryValue{REG_NONE, {}}},
        ValueCase{"dword_as_hex", R"("A"=hex(4):0a,00,00,00)", RegistryValue::dword(10)},
        ValueCase{"string_as_hex", R"("A"=hex(1):41,00,00,00)", RegistryValue::string("A")},
        ValueCase{"any_type_number", R"("A"=hex(ffff0001):00)",
                  RegistryValue::binary({0}, 0xFFFF0001)},
        ValueCase{"continued_hex", "\"A\"=hex:01,02,\\\r\n  03,\\\n\t04",
                  RegistryValue::binary({1, 2, 3, 4})},
        ValueCase{"one_digit_bytes", R"("A"=hex:1,a)", RegistryValue::binary({1, 10})}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegFileValues, AtNamesTheDefaultValue) {
    auto parsed =
        hk::parse_reg_text(reg_file("[HKEY_LOCAL_MACHINE\\X]\r\n@=\"d\"\r\n\"@\"=dword:1\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_EQ(parsed->key->get_string(""), "d");
    EXPECT_EQ(parsed->key->get_dword("@"), 1u) << "a quoted @ is an ordinary name";
}

TEST(RegFileValues, ValueNamesTakeTheSameEscapes) {
    auto parsed = hk::parse_reg_text(
        reg_file("[HKEY_LOCAL_MACHINE\\X]\r\n\"a \\\"b\\\" \\\\c\"=dword:1\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_EQ(parsed->key->values().at(0).name, "a \"b\" \\c");
}

} // namespace
