// Writing driver keys as .reg files: the exact text, round trips of every kind
// of value and name, files on disk, and names no file can carry.
#include "tests/kernel_registry/registry_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using hk::RegistryKey;
using hk::RegistryValue;
using regtest::kClassKey;

TEST(RegFileWrite, WritesTheRegistryEditorsLayout) {
    auto key = RegistryKey::create_root("0000");
    key->set_string("DriverDesc", "Philips \"1236D\" C:\\tv");
    auto data = key->create_subkey("DriverData");
    data->set_dword("TunerType", 5);
    std::vector<std::uint8_t> blob(40);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i);
    data->set_value("Blob", RegistryValue::binary(blob));
    data->set_value("", RegistryValue::string("default"));

    const auto text = hk::format_reg_text(*key, "HKEY_LOCAL_MACHINE\\Dev\\0000");
    ASSERT_TRUE(text.ok()) << text.error().to_string();
    EXPECT_EQ(*text, "Windows Registry Editor Version 5.00\r\n"
                     "\r\n"
                     "[HKEY_LOCAL_MACHINE\\Dev\\0000]\r\n"
                     "\"DriverDesc\"=\"Philips \\\"1236D\\\" C:\\\\tv\"\r\n"
                     "\r\n"
                     "[HKEY_LOCAL_MACHINE\\Dev\\0000\\DriverData]\r\n"
                     "\"TunerType\"=dword:00000005\r\n"
                     "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,"
                     "15,\\\r\n"
                     "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27\r\n"
                     "@=\"default\"\r\n"
                     "\r\n");
    const auto lf = hk::format_reg_text(*key, "HKEY_LOCAL_MACHINE\\Dev\\0000", {.crlf = false});
    ASSERT_TRUE(lf.ok());
    EXPECT_EQ(lf->find('\r'), std::string::npos);
}

TEST(RegFileWrite, HexLinesStayWithinEightyColumns) {
    auto key = RegistryKey::create_root("0000");
    key->set_value("Big", RegistryValue::binary(std::vector<std::uint8_t>(1000, 0xAB)));
    const auto text = hk::format_reg_text(*key, "HKEY_LOCAL_MACHINE\\Dev\\0000");
    ASSERT_TRUE(text.ok());
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 81u) << line; // 80 columns and the CR
}

struct RoundTripCase {
    const char* label;
    std::string name;
    RegistryValue value;
    const char* written; // what the value line starts with
};

class RoundTrips : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrips, ReadBackToTheSameValue) {
    const auto& c = GetParam();
    auto key = RegistryKey::create_root("0000");
    key->create_subkey("DriverData")->set_value(c.name, c.value);
    for (const hk::RegFileFormat& format :
         {hk::RegFileFormat{}, hk::RegFileFormat{true, true}, hk::RegFileFormat{false, false}}) {
        const auto text = hk::format_reg_text(*key, kClassKey, format);
        ASSERT_TRUE(text.ok()) << text.error().to_string();
        const auto back = hk::parse_reg_text(*text);
        ASSERT_TRUE(back.ok()) << back.error().to_string() << "\n" << *text;
        EXPECT_TRUE(back->key->same_contents(*key)) << *text;
        EXPECT_EQ(back->key_path, kClassKey);
        const auto again = hk::format_reg_text(*back->key, kClassKey, format);
        EXPECT_EQ(*again, *text) << "writing what was read gives the same file";
        if (!format.utf16 && format.crlf) {
            EXPECT_NE(text->find(c.written), std::string::npos) << *text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RegFile, RoundTrips,
    ::testing::Values(
        RoundTripCase{"dword", "TunerType", RegistryValue::dword(5),
                      "\"TunerType\"=dword:00000005"},
        RoundTripCase{"string", "S", RegistryValue::string("a \"q\" \\ b"),
                      R"("S"="a \"q\" \\ b")"},
        RoundTripCase{"empty_string", "S", RegistryValue::string(""), R"("S"="")"},
        RoundTripCase{"unicode_string", "\xC3\x89", RegistryValue::string("\xF0\x9F\x98\x80"),
                      "\"\xC3\x89\"=\"\xF0\x9F\x98\x80\""},
        RoundTripCase{"expand_string", "E", RegistryValue::expand_string("%SystemRoot%"),
                      "\"E\"=hex(2):25,00"},
        RoundTripCase{"multi_string", "M", RegistryValue::multi_string({"a", "b"}),
                      "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        RoundTripCase{"qword", "Q", RegistryValue::qword(1), "\"Q\"=hex(b):01,00"},
        RoundTripCase{"binary", "B", RegistryValue::binary({0xDE, 0xAD}), "\"B\"=hex:de,ad"},
        RoundTripCase{"empty_binary", "B", RegistryValue::binary({}), "\"B\"=hex:\r"},
        RoundTripCase{"none", "N", RegistryValue{REG_NONE, {}}, "\"N\"=hex(0):"},
        RoundTripCase{"odd_type", "T", RegistryValue::binary({1}, 0xFFFF0001),
                      "\"T\"=hex(ffff0001):01"},
        RoundTripCase{"short_dword", "D", RegistryValue{REG_DWORD, {1, 2, 3}},
                      "\"D\"=hex(4):01,02,03"},
        RoundTripCase{"unterminated_string", "S", RegistryValue{REG_SZ, {'a', 0}},
                      "\"S\"=hex(1):61,00"},
        RoundTripCase{"string_with_nul", "S", RegistryValue{REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}},
                      "\"S\"=hex(1):"},
        RoundTripCase{"string_with_line_break", "S", RegistryValue::string("a\r\nb"),
                      "\"S\"=hex(1):"},
        RoundTripCase{"odd_length_string", "S", RegistryValue{REG_SZ, {'a'}}, "\"S\"=hex(1):61"},
        RoundTripCase{"default_value", "", RegistryValue::string("d"), "@=\"d\""},
        RoundTripCase{"at_sign_name", "@", RegistryValue::dword(1), "\"@\"=dword"},
        RoundTripCase{"name_with_quotes", "say \"x\"\\", RegistryValue::dword(1),
                      R"("say \"x\"\\"=dword)"},
        RoundTripCase{"name_with_blanks", "  padded  ", RegistryValue::dword(1),
                      "\"  padded  \"=dword"},
        RoundTripCase{"name_with_brackets", "[x]", RegistryValue::dword(1), "\"[x]\"=dword"},
        RoundTripCase{"long_binary", "L", RegistryValue::binary(std::vector<std::uint8_t>(5000, 7)),
                      "\"L\"=hex:07,07"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegFileWrite, OddKeyNamesRoundTrip) {
    auto key = RegistryKey::create_root("0000");
    key->create_subkey("with]bracket\\ spaced \\-dash\\\xC3\xA9t\xC3\xA9")->set_dword("V", 1);
    key->create_subkey("[x]");
    const auto text = hk::format_reg_text(*key, kClassKey);
    ASSERT_TRUE(text.ok());
    const auto back = hk::parse_reg_text(*text);
    ASSERT_TRUE(back.ok()) << back.error().to_string() << "\n" << *text;
    EXPECT_TRUE(back->key->same_contents(*key)) << *text;
}

TEST(RegFileWrite, NamesNoFileCanCarryAreRefused) {
    auto key = RegistryKey::create_root("0000");
    key->set_dword("two\nlines", 1);
    const auto text = hk::format_reg_text(*key, kClassKey);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().message.find("line break"), std::string::npos);

    auto other = RegistryKey::create_root("0000");
    other->create_subkey("a\rb");
    EXPECT_FALSE(hk::format_reg_text(*other, kClassKey).ok());
    EXPECT_FALSE(hk::format_reg_text(*RegistryKey::create_root("0000"), "NOWHERE\\0000").ok())
        << "the path must start at a root key";
}

class RegFiles : public ::testing::Test {
  protected:
    RegFiles() {
        dir_ = std::filesystem::temp_directory_path() /
               ("kernel_registry_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    ~RegFiles() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(RegFiles, SaveThenLoadGivesTheSameDriverKey) {
    auto key = RegistryKey::create_root("0000");
    key->create_subkey("DriverData")->set_dword("LastVideoSource", 1);
    const auto path = dir_ / "vandik.reg";
    ASSERT_TRUE(hk::save_reg_file(path, *key, kClassKey).ok());
    key->open_subkey("DriverData")->set_dword("LastVideoSource", 2);
    ASSERT_TRUE(hk::save_reg_file(path, *key, kClassKey).ok()) << "replaces the file";

    const auto loaded = hk::load_reg_file(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().to_string();
    EXPECT_TRUE((*loaded)->same_contents(*key));
    const auto contents = hk::read_reg_file(path);
    ASSERT_TRUE(contents.ok());
    EXPECT_EQ(contents->key_path, kClassKey);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
        << "no temporary file is left behind";
}

TEST_F(RegFiles, ErrorsNameTheFile) {
    const auto missing = hk::load_reg_file(dir_ / "missing.reg");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().file, (dir_ / "missing.reg").string());
    EXPECT_NE(missing.error().to_string().find("missing.reg: cannot read"), std::string::npos);

    const auto bad = dir_ / "bad.reg";
    std::ofstream(bad) << regtest::reg_file("[HKEY_LOCAL_MACHINE\\X]\r\nnonsense\r\n");
    const auto parsed = hk::load_reg_file(bad);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().to_string().rfind(bad.string() + ":4: ", 0), 0u)
        << parsed.error().to_string();

    EXPECT_FALSE(hk::save_reg_file(dir_ / "no" / "such" / "dir.reg",
                                   *RegistryKey::create_root("0000"), kClassKey)
                     .ok());
}

TEST_F(RegFiles, OversizedFilesAreRefusedUnread) {
    const auto huge = dir_ / "huge.reg";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, hk::kMaxRegFileBytes + 1); // sparse: costs no disk
    const auto loaded = hk::load_reg_file(huge);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().message.find("larger than"), std::string::npos);
}

} // namespace
