// tvcard's errors, run as a process: each names what was wrong and how to put
// it right on standard error, prints nothing on standard output, and exits
// non-zero (2 for what was asked wrongly, 1 for what failed).
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;

std::string settings(const std::string& name, unsigned type, unsigned address = 0xC2) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    char values[256];
    std::snprintf(values, sizeof values,
                  "\"TunerType\"=dword:%08x\n\"TunerBrand\"=dword:00000006\n"
                  "\"TunerI2CAddress\"=dword:%08x\n\"TunerInput\"=dword:00000000\n"
                  "\"TunerMode\"=dword:00000001\n",
                  type, address);
    return "Windows Registry Editor Version 5.00\n\n[" + key + "]\n\n[" + key + "\\DriverData]\n" +
           values;
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    std::vector<std::string> messages; // on standard error, in this order
};

class TvcardErrors : public ::testing::TestWithParam<ErrorCase> {};

// "@name" in an argument is the path of the test file of that name.
std::vector<std::string> with_files(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    for (const std::string& a : arguments) {
        if (a == "@bad.reg") {
            std::string text = settings("bad.reg", 5);
            text.replace(text.find("\"TunerBrand\"=dword:"), 19, "\"TunerBrand\"=dwrd:");
            out.push_back(write_file("bad.reg", text).string());
        } else if (a == "@type9.reg") {
            out.push_back(write_file("type9.reg", settings("type9.reg", 9)).string());
        } else if (a == "@addressC0.reg") {
            out.push_back(write_file("addressC0.reg", settings("addressC0.reg", 5, 0xC0)).string());
        } else if (a == "@typo.txt") {
            out.push_back(write_file("typo.txt", "caps\n\ntuen 3\n").string());
        } else {
            out.push_back(a);
        }
    }
    return out;
}

TEST_P(TvcardErrors, SayWhatWasWrongAndHowToPutItRight) {
    const ErrorCase& c = GetParam();
    TvcardRun run = run_tvcard(with_files(c.arguments));
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, "");
    std::size_t at = 0;
    for (const std::string& message : c.messages) {
        std::size_t found = run.err.find(message, at);
        EXPECT_NE(found, std::string::npos) << "'" << message << "' not in:\n" << run.err;
        if (found != std::string::npos)
            at = found + message.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TvcardErrors,
    ::testing::Values(
        ErrorCase{"UnknownOption",
                  {"--bogus", "info"},
                  2,
                  {"tvcard: unknown option '--bogus'\n", "Run 'tvcard --help'"}},
        ErrorCase{"NoCommand", {}, 2, {"tvcard: no command given\n"}},
        ErrorCase{
            "UnknownCommand", {"sacn"}, 2, {"tvcard: unknown command 'sacn'\n", "scan, watch"}},
        ErrorCase{"BadDebugLevel",
                  {"--debug-level", "loud", "info"},
                  2,
                  {"--debug-level needs a whole number, not 'loud'", "0 trace lines and errors"}},
        ErrorCase{"ChannelOutsideThePlan",
                  {"tune", "--channel", "99"},
                  2,
                  {"channel '99' is not in the US broadcast channel plan", "from 2 to 69"}},
        ErrorCase{"TraceOfNoKnownFormat",
                  {"--trace", "bus.pcap", "info"},
                  2,
                  {"trace file 'bus.pcap'", ".txt (for people)"}},
        ErrorCase{"MalformedSettingsFile",
                  {"--registry", "@bad.reg", "info"},
                  2,
                  {"tvcard: cannot read the tuner's settings: ", "bad.reg:7: ",
                   "Windows Registry Editor Version 5.00"}},
        ErrorCase{"MissingSettingsFile",
                  {"--registry", "/nonexistent/tuner.reg", "info"},
                  2,
                  {"/nonexistent/tuner.reg", "leave out --registry"}},
        ErrorCase{"TunerTypeOutsideOneToFive",
                  {"--registry", "@type9.reg", "caps"},
                  1,
                  {"tvcard: the tuner driver failed to start its device: "
                   "STATUS_ADAPTER_HARDWARE_ERROR (0xC00000C2); its setting TunerType is 9",
                   "Set \"TunerType\" under DriverData in ", "type9.reg"}},
        ErrorCase{"FrequencyOutsideTheTunersRange",
                  {"tune", "40MHz"},
                  1,
                  {"frequency 40000000 Hz (40 MHz) is outside the tuner's range",
                   "from 55250000 to 801250000 Hz"}},
        ErrorCase{"NothingAnswersAtTheConfiguredAddress",
                  {"--registry", "@addressC0.reg", "tune", "--channel", "3"},
                  1,
                  {"the tuner driver could not tune 61250000 Hz (61.25 MHz): "
                   "STATUS_UNSUCCESSFUL (0xC0000001)",
                   "Nothing acknowledged the PLL write at address 0x60 (C0)"}},
        ErrorCase{
            "ScriptWithATypo", {"run", "@typo.txt"}, 2, {"typo.txt:3: unknown command 'tuen'"}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(TvcardScriptFailure, StopsAtTheFailingLineAndKeepsWhatCameBefore) {
    std::string script = write_file("range.txt", "mode tv\ntune 900MHz\nstatus\n").string();
    TvcardRun run = run_tvcard({"--json", "run", script});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("range.txt:2: frequency 900000000 Hz (900 MHz) is outside"));
    nlohmann::json doc = nlohmann::json::parse(run.out);
    ASSERT_EQ(doc["results"].size(), 1u);
    EXPECT_EQ(doc["results"][0]["text"], "mode tv");
    EXPECT_EQ(doc["error"]["line"], 2);
}

// A shell line or an argument that is not UTF-8 gets its JSON error like any
// other, the bytes replaced, where the program used to abort writing it.
TEST(TvcardJsonErrors, ALineThatIsNotUtf8GetsItsJsonError) {
    TvcardRun run = run_tvcard({"--json", "shell"}, "tune \xff\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const nlohmann::json line = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(line.is_object()) << run.out;
    EXPECT_EQ(line["line"], "tune \xEF\xBF\xBD");
    EXPECT_EQ(line["error"], "'\xEF\xBF\xBD' is not a frequency");

    TvcardRun argument = run_tvcard({"--json", "tune", "\xff"});
    EXPECT_EQ(argument.exit_code, 2) << argument.err;
    const nlohmann::json failure = nlohmann::json::parse(argument.out, nullptr, false);
    ASSERT_TRUE(failure.is_object()) << argument.out;
    EXPECT_EQ(failure["error"], "'\xEF\xBF\xBD' is not a frequency");
}

} // namespace
