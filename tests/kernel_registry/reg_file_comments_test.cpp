// A file written back keeps the ';' comments it was read with, each before the
// key or value it stood before, in whichever encoding and line ends it had;
// comments of keys or values that are gone go with them.
#include "platform/kernel/registry/reg_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPath = "HKEY_LOCAL_MACHINE\\SYSTEM\\Test\\0000";

struct CommentCase {
    const char* name;
    std::string file;
    std::string written; // after the value "B" is set to 2
};

class RegFileComments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(RegFileComments, StayBeforeWhatTheyStoodBefore) {
    const CommentCase& c = GetParam();
    auto contents = hk::parse_reg_text(c.file);
    ASSERT_TRUE(contents) << contents.error().to_string();
    auto data = contents->key->open_subkey("DriverData");
    ASSERT_NE(data, nullptr);
    data->set_dword("B", 2);
    hk::RegFileFormat format;
    format.crlf = false;
    format.comments = hk::reg_file_comments(c.file);
    auto text = hk::format_reg_text(*contents->key, contents->key_path, format);
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_EQ(*text, c.written);
}

const std::string kHead = "Windows Registry Editor Version 5.00\n\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RegFileComments,
    ::testing::Values(
        CommentCase{"BeforeKeysValuesAndTheEnd",
                    kHead + "; the device\n[" + kPath + "]\n\n[" + kPath +
                        "\\DriverData]\n; first\n\"A\"=dword:00000001\n  ; indented, about B\n"
                        "\"B\"=dword:00000001\n; last words\n",
                    kHead + "; the device\n[" + kPath + "]\n\n[" + kPath +
                        "\\DriverData]\n; first\n\"A\"=dword:00000001\n  ; indented, about B\n"
                        "\"B\"=dword:00000002\n\n; last words\n"},
        CommentCase{"OfAValueThatIsGone",
                    kHead + "[" + kPath + "]\n\n[" + kPath +
                        "\\DriverData]\n\"B\"=dword:00000001\n; about C\n\"C\"=-\n",
                    kHead + "[" + kPath + "]\n\n[" + kPath +
                        "\\DriverData]\n\"B\"=dword:00000002\n\n"},
        CommentCase{
            "NamesInAnyCaseAndHexContinuations",
            kHead + "[" + kPath + "]\n\n[" + kPath +
                "\\DRIVERDATA]\n\"H\"=hex:01,02,\\\n  03\n; about b\n\"b\"=dword:00000001\n",
            kHead + "[" + kPath + "]\n\n[" + kPath +
                "\\DRIVERDATA]\n\"H\"=hex:01,02,03\n; about b\n\"b\"=dword:00000002\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegFileCommentsUtf16, AreReadFromAUtf16File) {
    const std::string utf8 =
        "Windows Registry Editor Version 5.00\r\n\r\n; note\r\n[" + kPath + "]\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    auto comments = hk::reg_file_comments(utf16);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].key_path, kPath);
    EXPECT_FALSE(comments[0].value.has_value());
    EXPECT_EQ(comments[0].lines, std::vector<std::string>{"; note"});
}

} // namespace
