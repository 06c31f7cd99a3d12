// Reading INF text: the syntax an INF writer relies on, and clear errors with
// line numbers for everything malformed.
#include "platform/win32/inf_file.h"
#include "platform/win32/pnp_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace installer_test {
namespace {

using win32host::InfFile;
using win32host::parse_inf_text;

std::vector<std::string> fields_of(const InfFile& inf, const char* section, std::size_t index) {
    return inf.section(section)->lines.at(index).fields;
}

TEST(InfSyntax, FieldsQuotesCommentsAndContinuations) {
    const auto inf = parse_inf_text("; leading comment\n"
                                    "[Main]  ; comment after a header\n"
                                    "  Key  =  a , \"b, c\" ,, \" d \"  ; trailing comment\n"
                                    "plain,\"say \"\"hi\"\"; not a comment\"\n"
                                    "Joined = one,\\\n"
                                    "         two\n"
                                    "Url = \"x=y\"\n");
    ASSERT_TRUE(inf.ok()) << inf.error().to_string();
    const auto& lines = inf->section("main")->lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(*lines[0].key, "Key");
    EXPECT_EQ(lines[0].fields, (std::vector<std::string>{"a", "b, c", "", " d "}));
    EXPECT_EQ(lines[0].line, 3u);
    EXPECT_FALSE(lines[1].key);
    EXPECT_EQ(lines[1].fields, (std::vector<std::string>{"plain", "say \"hi\"; not a comment"}));
    EXPECT_EQ(lines[2].fields, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(lines[2].line, 5u);
    EXPECT_EQ(lines[3].fields, (std::vector<std::string>{"x=y"}));
}

TEST(InfSyntax, StringsReplaceTheirKeys) {
    const auto inf = parse_inf_text("[Version]\n"
                                    "Provider=%ProviderName%\n"
                                    "[Files]\n"
                                    "%12%\\drv.sys, 100%%, %providername% inc\n"
                                    "[Strings]\n"
                                    "ProviderName = \"Quenmarid\"\n");
    ASSERT_TRUE(inf.ok()) << inf.error().to_string();
    EXPECT_EQ(fields_of(inf.value(), "Version", 0), (std::vector<std::string>{"Quenmarid"}));
    // %12% is a directory id and stays; %% is one percent sign.
    EXPECT_EQ(fields_of(inf.value(), "Files", 0),
              (std::vector<std::string>{"%12%\\drv.sys", "100%", "Quenmarid inc"}));
}

TEST(InfSyntax, RepeatedSectionsAreJoinedAndNamesIgnoreCase) {
    const auto inf = parse_inf_text("[A]\nx=1\n[b]\ny=2\n[a]\nz=3\n");
    ASSERT_TRUE(inf.ok());
    EXPECT_EQ(inf->sections().size(), 2u);
    EXPECT_EQ(inf->section("A")->lines.size(), 2u);
    ASSERT_NE(inf->line_with_key("a", "Z"), nullptr);
    EXPECT_EQ(inf->line_with_key("a", "Z")->fields.front(), "3");
}

TEST(InfSyntax, LineEndsAndEncodings) {
    const std::string crlf =
        "\xEF\xBB\xBF[Version]\r\nSignature=\"$Windows NT$\"\r\n\x1A[Ignored]\n";
    auto inf = parse_inf_text(crlf);
    ASSERT_TRUE(inf.ok()) << inf.error().to_string();
    EXPECT_EQ(fields_of(inf.value(), "Version", 0), (std::vector<std::string>{"$Windows NT$"}));
    EXPECT_EQ(inf->section("Ignored"), nullptr); // Ctrl-Z ends the text

    const std::u16string wide = u"[Version]\r\nProvider=\"Qu\u00e9nmarid\"\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : wide) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    inf = parse_inf_text(utf16);
    ASSERT_TRUE(inf.ok()) << inf.error().to_string();
    EXPECT_EQ(fields_of(inf.value(), "Version", 0), (std::vector<std::string>{"Qu\xC3\xA9nmarid"}));
}

struct MalformedCase {
    const char* name;
    std::string text;
    std::size_t line;
    DWORD code;
    const char* message_part;
};

class MalformedInfTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedInfTest, GivesTheLineAndTheFault) {
    const auto inf = parse_inf_text(GetParam().text);
    ASSERT_FALSE(inf.ok());
    EXPECT_EQ(inf.error().line, GetParam().line);
    EXPECT_EQ(inf.error().code, GetParam().code);
    EXPECT_NE(inf.error().message.find(GetParam().message_part), std::string::npos)
        << inf.error().message;
}

const std::string kLongString(3000, 's');

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedInfTest,
    ::testing::Values(
        MalformedCase{"HeaderNotClosed", "[Version]\nA=1\n[Models\nB=2\n", 3,
                      ERROR_BAD_SECTION_NAME_LINE, "no closing ']'"},
        MalformedCase{"TextAfterHeader", "[Version] junk\n", 1, ERROR_BAD_SECTION_NAME_LINE,
                      "text after the section header"},
        MalformedCase{"EmptySectionName", "[  ]\n", 1, ERROR_BAD_SECTION_NAME_LINE,
                      "empty section name"},
        MalformedCase{"SectionNameTooLong", "[" + std::string(256, 'n') + "]\n", 1,
                      ERROR_SECTION_NAME_TOO_LONG, "longer than 255"},
        MalformedCase{"LineBeforeAnySection", "\n; c\nSignature=x\n[Version]\n", 3,
                      ERROR_EXPECTED_SECTION_NAME, "outside of any section"},
        MalformedCase{"UnterminatedString", "[Version]\nA=1\nProvider=\"Quenmarid\n", 3,
                      ERROR_GENERAL_SYNTAX, "unterminated quoted string"},
        MalformedCase{"UnterminatedStringOnContinuedLine", "[A]\nx=1,\\\n\"two\n", 3,
                      ERROR_GENERAL_SYNTAX, "unterminated quoted string"},
        MalformedCase{"EmptyKey", "[A]\n = value\n", 2, ERROR_GENERAL_SYNTAX, "empty key"},
        MalformedCase{"UndefinedString", "[A]\nx=1\ny=%Missing%\n[Strings]\n", 3,
                      ERROR_GENERAL_SYNTAX, "%Missing% is not defined"},
        MalformedCase{"UnterminatedReference", "[A]\ny=%Provider\n", 2, ERROR_GENERAL_SYNTAX,
                      "unterminated %string% reference"},
        MalformedCase{"StringWithoutKey", "[Strings]\n\"lonely\"\n", 2, ERROR_GENERAL_SYNTAX,
                      "without a key"},
        MalformedCase{"StringWithComma", "[Strings]\nA=one,two\n", 2, ERROR_GENERAL_SYNTAX,
                      "holds a comma"},
        MalformedCase{"LineTooLong", "[A]\nx=1\ny=" + std::string(5000, 'y') + "\n", 3,
                      ERROR_GENERAL_SYNTAX, "longer than 4096"},
        MalformedCase{"ContinuationsTooLong",
                      [] {
                          std::string t = "[A]\n";
                          for (int i = 0; i < 2000; ++i) {
                              t += "field,\\\n";
                          }
                          return t + "end\n";
                      }(),
                      2, ERROR_GENERAL_SYNTAX, "longer than 4096"},
        MalformedCase{"ReplacementTooLong",
                      "[A]\ny=%Big%,%Big%\n[Strings]\nBig=\"" + kLongString + "\"\n", 2,
                      ERROR_GENERAL_SYNTAX, "after string replacement"},
        MalformedCase{"NulCharacter", std::string("[A]\nx=1\x00\n", 8), 2, ERROR_GENERAL_SYNTAX,
                      "NUL character"},
        MalformedCase{"OddUtf16", "\xFF\xFE[\0A", 0, ERROR_GENERAL_SYNTAX, "odd number of bytes"},
        MalformedCase{"TooLarge", std::string(win32host::kMaxInfFileBytes + 1, ';'), 0,
                      ERROR_FILE_TOO_LARGE, "larger than"}),
    [](const auto& info) { return std::string(info.param.name); });

// Arbitrary bytes never crash the reader: each gives a file or an error
// that names a line of the text (or none).
TEST(InfHostile, RandomBytesGiveAFileOrAnError) {
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    const std::string alphabet = "[]=,;\"%\\\n\r\t abcXYZ019\x1A\xFF\xFE\x00";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t size = next() % 400;
        for (std::size_t i = 0; i < size; ++i) {
            text += (next() % 4 == 0) ? static_cast<char>(next() & 0xFF)
                                      : alphabet[next() % alphabet.size()];
        }
        const auto inf = parse_inf_text(text);
        if (!inf.ok()) {
            const std::size_t lines =
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            EXPECT_LE(inf.error().line, lines + 1) << "round " << round;
            EXPECT_FALSE(inf.error().message.empty());
        }
    }
}

TEST(InfHostile, ManySectionsAndLinesStillRead) {
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "[s" + std::to_string(i) + "]\nk=v\n";
    }
    ASSERT_LE(text.size(), win32host::kMaxInfFileBytes);
    const auto inf = parse_inf_text(text);
    ASSERT_TRUE(inf.ok());
    EXPECT_EQ(inf->sections().size(), 200000u);
    ASSERT_NE(inf->section("s199999"), nullptr);
}

} // namespace
} // namespace installer_test
