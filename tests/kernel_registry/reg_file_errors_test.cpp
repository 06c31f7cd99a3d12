// Malformed .reg files: each gives a clear error on the line of the faulty
// entry, and nothing of the file is applied.
#include "tests/kernel_registry/registry_test_support.h"

namespace {

using regtest::reg_file;

const std::string kKey = "[HKEY_LOCAL_MACHINE\\X]\r\n"; // line 3 of reg_file(...)

struct ErrorCase {
    const char* label;
    std::string file;
    std::size_t line;
    const char* message; // a part of the message
    bool refused_on_import = true;
};

class MalformedFiles : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MalformedFiles, GiveAnErrorOnTheFaultyLine) {
    const auto& c = GetParam();
    const auto parsed = hk::parse_reg_text(c.file);
    ASSERT_FALSE(parsed.ok()) << "accepted";
    EXPECT_EQ(parsed.error().line, c.line) << parsed.error().to_string();
    EXPECT_NE(parsed.error().message.find(c.message), std::string::npos) << parsed.error().message;
}

TEST_P(MalformedFiles, ChangeNothingWhenImported) {
    const auto& c = GetParam();
    auto key = hk::RegistryKey::create_root("X");
    key->set_dword("Kept", 1);
    const auto before = key->clone();
    const auto applied = hk::apply_reg_text(c.file, *key, "HKEY_LOCAL_MACHINE\\X");
    ASSERT_EQ(applied.ok(), !c.refused_on_import);
    EXPECT_TRUE(key->same_contents(*before));
}

using namespace std::string_literals;

std::string with_nul() {
    return reg_file(kKey + "\"A\"=\"a\0b\"\r\n"s);
}

INSTANTIATE_TEST_SUITE_P(
    RegFile, MalformedFiles,
    ::testing::Values(
        ErrorCase{"empty_file", "", 1, "does not start with"},
        ErrorCase{"old_header", "REGEDIT4\r\n\r\n" + kKey, 1, "does not start with"},
        ErrorCase{"value_before_key", reg_file("\"A\"=dword:1\r\n"), 3, "before the first key"},
        ErrorCase{"key_without_bracket", reg_file("[HKEY_LOCAL_MACHINE\\X\r\n"), 3,
                  "does not end with ']'"},
        ErrorCase{"unknown_root", reg_file("[HKEY_NOWHERE\\X]\r\n"), 3, "root key"},
        ErrorCase{"empty_level", reg_file("[HKEY_LOCAL_MACHINE\\X\\\\Y]\r\n"), 3, "empty level"},
        ErrorCase{"long_key_name", reg_file("[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]"),
                  3, "longer than 255"},
        ErrorCase{"open_name", reg_file(kKey + "\"A=dword:1\r\n"), 4, "not closed"},
        ErrorCase{"no_equals", reg_file(kKey + "\"A\" dword:1\r\n"), 4, "expected '='"},
        ErrorCase{"unknown_escape", reg_file(kKey + "\"A\"=\"a\\nb\"\r\n"), 4, "unknown escape"},
        ErrorCase{"open_string", reg_file(kKey + "\"A\"=\"abc\r\n"), 4, "not closed"},
        ErrorCase{"text_after_string", reg_file(kKey + "\"A\"=\"x\" y\r\n"), 4, "unexpected text"},
        ErrorCase{"long_dword", reg_file(kKey + "\"A\"=dword:123456789\r\n"), 4, "1 to 8 hex"},
        ErrorCase{"bad_dword", reg_file(kKey + "\"A\"=dword:xyz\r\n"), 4, "1 to 8 hex"},
        ErrorCase{"empty_dword", reg_file(kKey + "\"A\"=dword:\r\n"), 4, "1 to 8 hex"},
        ErrorCase{"bad_byte", reg_file(kKey + "\"A\"=hex:01,zz\r\n"), 4, "bad hex byte"},
        ErrorCase{"three_digits", reg_file(kKey + "\"A\"=hex:123\r\n"), 4, "bad hex byte"},
        ErrorCase{"trailing_comma", reg_file(kKey + "\"A\"=hex:01,\r\n"), 4, "ends with ','"},
        ErrorCase{"missing_comma", reg_file(kKey + "\"A\"=hex:01 02\r\n"), 4, "expected ','"},
        ErrorCase{"bad_type", reg_file(kKey + "\"A\"=hex(g):00\r\n"), 4, "hex(...)"},
        ErrorCase{"open_type", reg_file(kKey + "\"A\"=hex(2:00\r\n"), 4, "hex(...)"},
        ErrorCase{"no_colon", reg_file(kKey + "\"A\"=hex(2)00\r\n"), 4, "expected ':'"},
        ErrorCase{"unknown_data", reg_file(kKey + "\"A\"=word:1\r\n"), 4, "unknown value data"},
        ErrorCase{"stray_line", reg_file(kKey + "hello\r\n"), 4, "not a key, a value"},
        ErrorCase{"error_after_continuation",
                  reg_file(kKey + "\"A\"=hex:01,\\\r\n  02\r\n\"B\"=hex:zz\r\n"), 6,
                  "bad hex byte"},
        ErrorCase{"error_inside_continuation", reg_file(kKey + "\"A\"=hex:01,\\\r\n  zz\r\n"), 4,
                  "bad hex byte"},
        ErrorCase{"continuation_at_end", reg_file(kKey + "\"A\"=hex:01,\\"), 4,
                  "continuation backslash"},
        ErrorCase{"value_in_deleted_key",
                  reg_file(kKey + "[-HKEY_LOCAL_MACHINE\\X\\Y]\r\n\"A\"=dword:1\r\n"), 5,
                  "being deleted"},
        ErrorCase{"outside_the_driver_key",
                  reg_file(kKey + "[HKEY_LOCAL_MACHINE\\X\\Y]\r\n[HKEY_LOCAL_MACHINE\\Z]\r\n"), 5,
                  "does not lie below"},
        ErrorCase{"delete_the_driver_key", reg_file(kKey + "[-HKEY_LOCAL_MACHINE\\X]\r\n"), 4,
                  "cannot be deleted"},
        ErrorCase{"nul_character", with_nul(), 4, "NUL"},
        ErrorCase{"bad_utf8", reg_file(kKey + "\"A\"=\"\xFF\"\r\n"), 4, "not valid UTF-8"},
        ErrorCase{"header_only", reg_file(""), 0, "holds no key", false},
        ErrorCase{"utf16_odd_size",
                  "\xFF\xFE"
                  "W\0i"s,
                  0, "odd number of bytes"},
        ErrorCase{"utf16_big_endian", "\xFE\xFF\0W"s, 0, "big-endian"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegFileErrors, ReadAsFileLineAndMessage) {
    EXPECT_EQ((hk::RegError{7, "bad", "a.reg"}).to_string(), "a.reg:7: bad");
    EXPECT_EQ((hk::RegError{7, "bad"}).to_string(), "line 7: bad");
    EXPECT_EQ((hk::RegError{0, "bad", "a.reg"}).to_string(), "a.reg: bad");
}

} // namespace
