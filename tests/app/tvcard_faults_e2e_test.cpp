// tvcard under a fault plan, run as a process: the plan armed before the
// drivers load or once they run, what the user then sees of the driver's
// answer, the faults that fired listed on standard error and in the JSON
// output, and plan files that cannot be read refused before anything boots.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

std::string plan_file(const std::string& name, const std::string& text) {
    return write_file(name, text).string();
}

TEST(TvcardFaults, AFailedPllWriteFailsTheTuneAndEveryFiringIsListed) {
    std::string plan =
        plan_file("pll.json", R"({"faults":[{"kind":"i2c_nack","device":"0xC2","count":0}]})");
    TvcardRun run = run_tvcard({"--faults", plan, "--faults-after-boot", "tune", "61.25MHz"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("could not tune 61250000 Hz (61.25 MHz): STATUS_UNSUCCESSFUL"));
    EXPECT_THAT(run.err, HasSubstr("faults fired:\n  [0] i2c_nack address of 0xC2 every time, "
                                   "occurrence 1 at "));
    EXPECT_THAT(run.err, HasSubstr(": tuner W C2: address byte not acknowledged\n"));
}

TEST(TvcardFaults, OneLostByteIsRetriedAndTheJsonNamesTheFault) {
    std::string plan = plan_file(
        "data.json", R"({"faults":[{"kind":"i2c_nack","byte":"data","device":"0xC2","at":1}]})");
    TvcardRun run = run_tvcard({"--json", "--faults", plan, "tune", "61.25MHz"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    ASSERT_TRUE(doc.contains("faults_fired")) << run.out;
    ASSERT_EQ(doc["faults_fired"].size(), 1u);
    const json& fired = doc["faults_fired"][0];
    EXPECT_EQ(fired["fault"], 0);
    EXPECT_EQ(fired["occurrence"], 1);
    EXPECT_EQ(fired["description"], "i2c_nack data of 0xC2 at 1");
    EXPECT_EQ(fired["detail"], "tuner W C2: data byte B0 not acknowledged");
    EXPECT_GT(fired["time_100ns"].get<long long>(), 0);
    EXPECT_THAT(run.err, HasSubstr("tvcard: 1 fault fired:\n"));
}

TEST(TvcardFaults, ArmedBeforeBootAStartUpFaultFiresAndAfterBootItDoesNot) {
    // The crossbar claims the GPIO block when it starts and not afterwards.
    std::string plan = plan_file("gpio.json", R"({"faults":[{"kind":"gpio_open","count":0}]})");
    TvcardRun before = run_tvcard({"--faults", plan, "caps"});
    EXPECT_EQ(before.exit_code, 0) << before.err;
    EXPECT_THAT(before.err, HasSubstr("[0] gpio_open refused 0xFA every time, occurrence 1 at "
                                      "0.000 s: crossbar gpioOpen refused, result 0xFA\n"));
    TvcardRun after = run_tvcard({"--faults", plan, "--faults-after-boot", "caps"});
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_THAT(after.err, HasSubstr("tvcard: no fault of the plan fired\n"));
}

// The kernel-side kinds are reported like the card's: what fired, when, and
// in the JSON output.
TEST(TvcardFaults, ThreadAndFilterFaultsSayWhatFired) {
    const struct {
        const char* name;
        const char* plan;
        std::vector<std::string> command;
        const char* line; // the fired line on standard error
        const char* detail;
        bool answered; // the command's JSON document is written
    } cases[] = {
        {"thread",
         R"({"faults":[{"kind":"thread_creation"}]})",
         {"tune", "--channel", "14", "--mode", "atsc"},
         "tvcard: 1 fault fired:\n  [0] thread_creation at 1, occurrence 1 at ",
         "PsCreateSystemThread of DemodTrackingThread refused, STATUS_INSUFFICIENT_RESOURCES",
         true},
        {"filter",
         R"({"faults":[{"kind":"filter_registration","status":"0xC000009A"}]})",
         {"caps"},
         "tvcard: 1 fault fired:\n  [0] filter_registration 0xC000009A at 1, occurrence 1 at ",
         "StreamClassRegisterFilterWithNoKSPins refused, status 0xC000009A",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--json", "--faults",
                                      plan_file(std::string(c.name) + ".json", c.plan)};
        args.insert(args.end(), c.command.begin(), c.command.end());
        TvcardRun run = run_tvcard(args);
        EXPECT_THAT(run.err, HasSubstr(c.line));
        EXPECT_THAT(run.err, HasSubstr(std::string(": ") + c.detail + "\n"));
        EXPECT_THAT(run.err, Not(HasSubstr("no fault of the plan fired")));
        if (!c.answered)
            continue;
        json doc = json::parse(run.out, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << run.out;
        ASSERT_EQ(doc["faults_fired"].size(), 1u) << run.out;
        EXPECT_EQ(doc["faults_fired"][0]["detail"], c.detail);
        EXPECT_EQ(doc["faults_fired"][0]["occurrence"], 1);
    }
}

TEST(TvcardFaults, RegistryFaultsReachTheDriverKeyAtStartUp) {
    std::string plan = plan_file(
        "reg.json", R"({"faults":[{"kind":"registry","value":"TunerType","effect":"missing"}]})");
    TvcardRun run = run_tvcard({"--faults", plan, "caps"});
    EXPECT_THAT(run.err, HasSubstr("tuner \"TunerType\" answered missing"));
}

TEST(TvcardFaults, WithoutAPlanNothingIsSaidOfFaults) {
    TvcardRun run = run_tvcard({"--json", "caps"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("fault")));
    EXPECT_FALSE(json::parse(run.out).contains("faults_fired"));
}

struct BadPlan {
    const char* name;
    std::vector<std::string> arguments; // "@plan" is the plan file
    std::string text;
    std::string message;
};

class TvcardBadPlans : public ::testing::TestWithParam<BadPlan> {};

TEST_P(TvcardBadPlans, AreRefusedWithWhereBeforeAnythingBoots) {
    const BadPlan& c = GetParam();
    std::string path = plan_file(std::string(c.name) + ".json", c.text);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(a == "@plan" ? path : a);
    TvcardRun run = run_tvcard(arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    std::string message = c.message;
    if (auto at = message.find("@plan"); at != std::string::npos)
        message.replace(at, 5, path);
    EXPECT_THAT(run.err, HasSubstr("tvcard: " + message)) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TvcardBadPlans,
    ::testing::Values(
        BadPlan{"misspelt",
                {"--faults", "@plan", "caps"},
                "{\"faults\": [\n  {\"kind\": \"i2c_nack\", \"byte\": \"adress\"}]}",
                "fault plan '@plan', line 2, column 32: faults[0].byte: \"adress\" is not a byte "
                "position (address, register, data)"},
        BadPlan{"syntax",
                {"--faults", "@plan", "caps"},
                "{\"faults\": [\n",
                "fault plan '@plan', line 2, column 1: not JSON"},
        BadPlan{"missing",
                {"--faults", "/nonexistent/plan.json", "caps"},
                "",
                "fault plan '/nonexistent/plan.json': cannot be opened"},
        BadPlan{
            "orphan", {"--faults-after-boot", "caps"}, "", "--faults-after-boot needs --faults"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
