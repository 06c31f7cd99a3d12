// Outside input: damaged, huge or deliberately hostile .reg text never crashes
// the reader; it is read or refused with a line inside the file.
#include "tests/kernel_registry/registry_test_support.h"

#include <algorithm>
#include <random>

namespace {

using regtest::reg_file;
using namespace std::string_literals;

std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

const std::string kSample = reg_file(
    "[HKEY_LOCAL_MACHINE\\Dev\\0000]\r\n\"DriverDesc\"=\"Tuner \\\"x\\\"\"\r\n@=\"d\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Dev\\0000\\DriverData]\r\n\"TunerType\"=dword:00000005\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n  04,05\r\n\"M\"=hex(7):61,00,00,00,00,00\r\n\"Gone\"=-\r\n"
    "[-HKEY_LOCAL_MACHINE\\Dev\\0000\\Old]\r\n");

TEST(RegFileHostile, DamagedFilesAreReadOrRefusedNeverCrash) {
    ASSERT_TRUE(hk::parse_reg_text(kSample).ok());
    std::mt19937 random(1234); // fixed seed: the same damage on every run
    const std::string awkward = "[]\"\\=@-:,;()\r\n\0\xFF\xC3"s;
    std::size_t refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = kSample;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0:
                text[at] = awkward[random() % awkward.size()];
                break;
            case 1:
                text.insert(at, 1, awkward[random() % awkward.size()]);
                break;
            case 2:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.resize(at);
                break;
            }
            if (text.empty())
                text = "x";
        }
        const auto parsed = hk::parse_reg_text(text);
        if (!parsed.ok()) {
            ++refused;
            EXPECT_LE(parsed.error().line, count_lines(text)) << parsed.error().to_string();
            EXPECT_FALSE(parsed.error().message.empty());
        } else {
            EXPECT_NE(parsed->key, nullptr);
        }
    }
    EXPECT_GT(refused, 0u);
}

TEST(RegFileHostile, DeepPathsAreRefusedBeyond512Levels) {
    std::string path = "HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 600; ++i)
        path += "\\k";
    const auto parsed = hk::parse_reg_text(reg_file("[" + path + "]\r\n"));
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message.find("deeper than 512"), std::string::npos);

    std::string ok_path = "HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 511; ++i)
        ok_path += "\\k";
    EXPECT_TRUE(hk::parse_reg_text(reg_file("[HKEY_LOCAL_MACHINE]\r\n[" + ok_path + "]\r\n")).ok());
}

TEST(RegFileHostile, LargeFilesReadInOnePass) {
    std::string body = "[HKEY_LOCAL_MACHINE\\X]\r\n";
    for (int i = 0; i < 20000; ++i)
        body += "\"V" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
    body += "\"Long\"=hex:00";
    for (int i = 0; i < 100000; ++i)
        body += ",\\\r\n  ff";
    body += "\r\n";
    const auto parsed = hk::parse_reg_text(reg_file(body));
    ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
    EXPECT_EQ(parsed->key->values().size(), 20001u);
    EXPECT_EQ(parsed->key->get_value("Long")->data.size(), 100001u);
}

TEST(RegFileHostile, LongLinesGiveShortMessages) {
    const auto parsed =
        hk::parse_reg_text(reg_file("[HKEY_LOCAL_MACHINE\\X]\r\n" + std::string(100000, 'z')));
    ASSERT_FALSE(parsed.ok());
    EXPECT_LT(parsed.error().message.size(), 200u);
}

} // namespace
