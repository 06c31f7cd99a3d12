// tvcard registry export run as a process: the starter .reg file for each
// device, which boots as it was written, is never written over, and is what a
// --registry file that does not exist points to.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

const std::string kExportClassKey =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4d36e96c-e325-11ce-bfc1-08002be10318}\\";

struct ExportCase {
    const char* name;
    std::vector<std::string> words; // after "registry export", before the file
    std::vector<std::string> lines; // in the file
};

class TvcardRegistryExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(TvcardRegistryExport, WritesTheDriverKeyAsTheDeviceBootsIt) {
    const auto file = test_directory() / "starter.reg";
    std::vector<std::string> arguments = {"registry", "export"};
    arguments.insert(arguments.end(), GetParam().words.begin(), GetParam().words.end());
    arguments.push_back(file.string());
    TvcardRun run = run_tvcard(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Edit it and boot from it with: tvcard "));
    const std::string text = read_file(file);
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    for (const std::string& line : GetParam().lines)
        EXPECT_THAT(text, HasSubstr(line));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, TvcardRegistryExport,
    ::testing::Values(ExportCase{"Tuner",
                                 {},
                                 {kExportClassKey + "0000]", kExportClassKey + "0000\\DriverData]",
                                  "\"TunerType\"=dword:00000005", "\"TunerBrand\"=dword:00000006",
                                  "\"TunerI2CAddress\"=dword:000000c2"}},
                      ExportCase{"Crossbar",
                                 {"--crossbar"},
                                 {kExportClassKey + "0001]", "\"LastVideoSource\"=dword:00000001",
                                  "\"AudioType\"=dword:00000001"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardRegistryExportUse, TheFileBootsAndHoldsWhatASettingsFileGaveIt) {
    const auto file = test_directory() / "tuner.reg";
    ASSERT_EQ(run_tvcard({"registry", "export", file.string()}).exit_code, 0);
    TvcardRun boot = run_tvcard({"--registry", file.string(), "info"});
    ASSERT_EQ(boot.exit_code, 0) << boot.err;
    EXPECT_THAT(boot.out, HasSubstr("tuner (driver plimtor): " + file.string()));

    // Exported again from that file, an edit in it comes along.
    std::string text = read_file(file);
    const std::string mode = "\"TunerMode\"=dword:00000001";
    ASSERT_NE(text.find(mode), std::string::npos);
    text.replace(text.find(mode), mode.size(), "\"TunerMode\"=dword:00000010");
    write_file("tuner.reg", text);
    const auto again = test_directory() / "again.reg";
    TvcardRun exported =
        run_tvcard({"--registry", file.string(), "registry", "export", again.string()});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    EXPECT_THAT(read_file(again), HasSubstr("\"TunerMode\"=dword:00000010"));
}

TEST(TvcardRegistryExportUse, DoesNotWriteOverAFile) {
    const auto file = write_file("mine.reg", "my edits\n");
    TvcardRun run = run_tvcard({"registry", "export", file.string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("exists already; registry export does not write over a file"));
    EXPECT_EQ(read_file(file), "my edits\n");
}

struct MissingCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;
};

class TvcardMissingSettingsFile : public ::testing::TestWithParam<MissingCase> {};

TEST_P(TvcardMissingSettingsFile, PointsToTheCommandThatMakesIt) {
    TvcardRun run = run_tvcard(GetParam().arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr(GetParam().said));
}

INSTANTIATE_TEST_SUITE_P(
    Options, TvcardMissingSettingsFile,
    ::testing::Values(
        MissingCase{"Tuner",
                    {"--registry", "no-such.reg", "info"},
                    "tvcard: --registry no-such.reg: the file does not exist\n"
                    "  Make a starter file to edit with: tvcard registry export no-such.reg"},
        MissingCase{"Crossbar",
                    {"--xbar-registry", "no-such.reg", "xbar"},
                    "Make a starter file to edit with: tvcard registry export --crossbar "
                    "no-such.reg"},
        MissingCase{"ExportWithoutAFile", {"registry", "export"}, "needs a file name"},
        MissingCase{"RegistryWithoutExport", {"registry"}, "registry needs export"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The file as a user keeps it: values in an order of their own, comments.
std::string kept_settings(const std::string& eol, const std::string& input) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    std::string text = "Windows Registry Editor Version 5.00\n\n; the card in the den\n[" + key +
                       "]\n\"NTMPDriver\"=\"plimtor.sys\"\n\"DevLoader\"=\"*ntkern\"\n\n[" + key +
                       "\\DriverData]\n; cable or roof\n\"TunerInput\"=dword:0000000" + input +
                       "\n\"TunerMode\"=dword:00000001\n\"TunerType\"=dword:00000005\n"
                       "  ; the 1236D\n\"TunerBrand\"=dword:00000006\n"
                       "\"TunerI2CAddress\"=dword:000000c2\n\n; end of file\n";
    std::string out;
    for (char c : text)
        out += c == '\n' ? eol : std::string(1, c);
    return out;
}

std::string utf16(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

struct FormCase {
    const char* name;
    std::string before;
    std::string after;
};

class TvcardSettingsFileForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(TvcardSettingsFileForm, IsKeptWhenTheDriversChangesAreSavedBack) {
    const auto file = write_file("kept.reg", GetParam().before);
    TvcardRun run = run_tvcard({"--registry", file.string(), "input", "inside"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("saved the tuner's changed settings"));
    EXPECT_EQ(read_file(file), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TvcardSettingsFileForm,
    ::testing::Values(FormCase{"Utf8WithLf", kept_settings("\n", "0"), kept_settings("\n", "1")},
                      FormCase{"Utf8WithCrlf", kept_settings("\r\n", "0"),
                               kept_settings("\r\n", "1")},
                      FormCase{"Utf16WithCrlf", utf16(kept_settings("\r\n", "0")),
                               utf16(kept_settings("\r\n", "1"))}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
