// How a .reg file maps to a driver key: the shortest path is the driver key,
// sections apply in file order, and the encodings and line ends a file may use.
#include "tests/kernel_registry/registry_test_support.h"

namespace {

using regtest::kClassKey;
using regtest::reg_file;
using namespace std::string_literals;

const std::string kDriverKey = "["s + kClassKey + "]\r\n";
const std::string kDriverData = "["s + kClassKey + "\\DriverData]\r\n";

TEST(RegFileLayout, TheShortestPathIsTheDriverKey) {
    const auto parsed =
        hk::parse_reg_text(reg_file(kDriverData + "\"TunerType\"=dword:00000005\r\n\r\n" +
                                    kDriverKey + "\"DriverDesc\"=\"Tuner\"\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_EQ(parsed->key_path, kClassKey);
    EXPECT_EQ(parsed->key->name(), "0000");
    EXPECT_EQ(parsed->key->get_string("DriverDesc"), "Tuner");
    EXPECT_EQ(parsed->key->open_subkey("DriverData")->get_dword("TunerType"), 5u);
}

TEST(RegFileLayout, KeysBetweenTheDriverKeyAndASectionAreCreated) {
    const auto parsed = hk::parse_reg_text(
        reg_file(kDriverKey + "["s + kClassKey + "\\A\\B\\C]\r\n\"V\"=dword:1\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_EQ(parsed->key->open_subkey("A\\B\\C")->get_dword("V"), 1u);
}

TEST(RegFileLayout, PathsMatchWithoutCase) {
    const auto parsed = hk::parse_reg_text(reg_file(
        "[HKEY_LOCAL_MACHINE\\Dev\\0000]\r\n[hkey_local_machine\\DEV\\0000\\DriverData]\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_NE(parsed->key->open_subkey("DriverData"), nullptr);
}

TEST(RegFileLayout, SectionsApplyInFileOrder) {
    const auto parsed = hk::parse_reg_text(
        reg_file(kDriverKey + "\"A\"=dword:1\r\n\"B\"=dword:2\r\n\"C\"=dword:3\r\n" + "["s +
                 kClassKey + "\\Gone\\Deep]\r\n\"X\"=dword:1\r\n" + kDriverKey +
                 "\"A\"=dword:9\r\n\"B\"=-\r\n@=-\r\n" + "[-"s + kClassKey + "\\Gone]\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    const auto& key = parsed->key;
    EXPECT_EQ(key->get_dword("A"), 9u) << "a later value replaces an earlier one";
    EXPECT_EQ(key->get_value("B"), std::nullopt) << "deleted by \"B\"=-";
    EXPECT_EQ(key->get_dword("C"), 3u) << "repeated sections merge";
    EXPECT_EQ(key->open_subkey("Gone"), nullptr) << "deleted with its subtree";
}

TEST(RegFileLayout, DeletingAMissingKeyOrValueIsNoError) {
    const auto parsed = hk::parse_reg_text(
        reg_file(kDriverKey + "\"Nope\"=-\r\n[-"s + kClassKey + "\\Nowhere]\r\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_TRUE(parsed->key->values().empty());
}

TEST(RegFileLayout, CommentsBlankLinesAndLineEndsDoNotMatter) {
    const std::string lf = std::string(hk::kRegFileHeader) + "\n; settings of the first tuner\n\n" +
                           "[HKEY_LOCAL_MACHINE\\X]\n" +
                           "  ; indented comment \\\n\"A\"=dword:1   \n\n\n";
    const auto crlf = hk::parse_reg_text(reg_file("[HKEY_LOCAL_MACHINE\\X]\r\n\"A\"=dword:1\r\n"));
    const auto parsed = hk::parse_reg_text(lf);
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    ASSERT_TRUE(crlf.ok());
    EXPECT_TRUE(parsed->key->same_contents(*crlf->key));
    EXPECT_EQ(parsed->key->get_dword("A"), 1u) << "a comment ending in \\ continues nothing";
}

std::string utf16_file(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const auto b : regtest::utf16le(text))
        bytes += static_cast<char>(b);
    return bytes;
}

TEST(RegFileLayout, ReadsUtf16AndUtf8WithByteOrderMarks) {
    const auto utf8 =
        reg_file("[HKEY_LOCAL_MACHINE\\X]\r\n\"\xC3\x89t\xC3\xA9\"=\"\xE2\x82\xAC\"\r\n");
    const auto utf16 =
        utf16_file(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n"
                   u"\"\u00C9t\u00E9\"=\"\u20AC\"\r\n");
    const auto a = hk::parse_reg_text(utf8);
    const auto b = hk::parse_reg_text(utf16);
    const auto c = hk::parse_reg_text("\xEF\xBB\xBF" + utf8);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_EQ(b->key->get_string("\xC3\x89t\xC3\xA9"), "\xE2\x82\xAC");
    EXPECT_TRUE(a->key->same_contents(*b->key));
    EXPECT_TRUE(a->key->same_contents(*c->key));
}

TEST(RegFileLayout, AUtf16LineThatIsNotValidNamesItsLine) {
    std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n\"A\"=\"";
    text += char16_t(0xD800); // a lone surrogate
    text += u"\"\r\n";
    const auto parsed = hk::parse_reg_text(utf16_file(text));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().line, 4u);
}

TEST(RegFileLayout, ImportingAddsToAnExistingDriverKey) {
    auto key = hk::RegistryKey::create_root("0000");
    key->set_dword("Old", 1);
    key->create_subkey("DriverData")->set_dword("TunerType", 1);
    const auto applied = hk::apply_reg_text(
        reg_file(kDriverData + "\"TunerType\"=dword:00000005\r\n"), *key, kClassKey);
    ASSERT_TRUE(applied.ok()) << applied.error().to_string();
    EXPECT_EQ(key->get_dword("Old"), 1u);
    EXPECT_EQ(key->open_subkey("DriverData")->get_dword("TunerType"), 5u);

    const auto elsewhere = hk::apply_reg_text(
        reg_file("[HKEY_LOCAL_MACHINE\\Other]\r\n\"TunerType\"=dword:6\r\n"), *key, kClassKey);
    ASSERT_FALSE(elsewhere.ok());
    EXPECT_EQ(elsewhere.error().line, 3u);
    EXPECT_NE(elsewhere.error().message.find("does not lie below"), std::string::npos);
}

} // namespace
