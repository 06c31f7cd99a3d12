// Fault plans read from JSON: what a good plan becomes, and where and why a
// bad one is refused.
#include "card/faults/fault_plan_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using card::Fault;
using card::FaultPlan;
using card::FaultTrigger;

struct GoodPlan {
    const char* name;
    const char* text;
    FaultPlan expected;
};

FaultPlan plan_with(std::vector<Fault> faults, std::uint64_t seed = card::kDefaultFaultSeed) {
    FaultPlan plan;
    plan.faults = std::move(faults);
    plan.seed = seed;
    return plan;
}

card::QueryFault pending_gpio(hk::VirtualTime delay) {
    card::QueryFault q;
    q.interface = card::QueryKind::GpioInterface;
    q.mode = card::AnswerMode::Pending;
    q.pending_delay = delay;
    return q;
}

const GoodPlan kGoodPlans[] = {
    {"Empty", "{}", plan_with({})},
    {"EmptyListWithSeed", R"({"seed": 9, "faults": []})", plan_with({}, 9)},
    {"I2cOpenDefaults", R"({"faults": [{"kind": "i2c_open"}]})",
     plan_with({{card::BusOpenFault{}, FaultTrigger::nth(1)}})},
    {"GpioOpenStatusForTheCrossbar",
     R"({"faults": [{"kind": "gpio_open", "effect": "status", "code": "0x1F",
                     "client": "crossbar", "at": 2, "count": 3}]})",
     plan_with({{card::BusOpenFault{card::ClaimBus::Gpio, card::OpenFailure::Status, 0x1F,
                                    card::ClientFunction::Crossbar},
                 FaultTrigger::nth(2, 3)}})},
    {"I2cOpenWithZeroCookieForTheTuner",
     R"({"faults": [{"kind": "i2c_open", "effect": "zero_cookie", "client": "tuner"}]})",
     plan_with({{card::BusOpenFault{card::ClaimBus::I2c, card::OpenFailure::ZeroCookie,
                                    card::kInjectedFaultCode, card::ClientFunction::Tuner},
                 FaultTrigger::nth(1)}})},
    {"GpioReleaseWithStatus",
     R"({"faults": [{"kind": "gpio_release", "effect": "status", "code": 9}]})",
     plan_with({{[] {
                     card::BusOpenFault f{card::ClaimBus::Gpio, card::OpenFailure::Status, 9,
                                          std::nullopt};
                     f.release = true;
                     return f;
                 }(),
                 FaultTrigger::nth(1)}})},
    {"NackOfARegisterByteEveryTime",
     R"({"faults": [{"kind": "i2c_nack", "byte": "register", "device": 20, "count": 0}]})",
     plan_with({{card::I2cNoAckFault{card::I2cByte::Register, 0x14, std::nullopt},
                 FaultTrigger::always()}})},
    {"NackByProbabilityWithThePlanSeed",
     R"(// a comment, as people leave them
        {"seed": 3, "faults": [ /* the tuner */
          {"kind": "i2c_nack", "device": "0xC2", "probability": 0.5}]})",
     plan_with({{card::I2cNoAckFault{card::I2cByte::Address, 0xC2, std::nullopt},
                 [] {
                     FaultTrigger t;
                     t.probability = 0.5;
                     t.count = 0;
                     return t;
                 }()}},
               3)},
    {"GpioWriteWithItsOwnSeedAndLimit",
     R"({"faults": [{"kind": "gpio_write", "probability": 1, "seed": 11, "count": 2}]})",
     plan_with({{card::GpioAccessFault{card::GpioOperation::Write, card::kInjectedFaultCode,
                                       std::nullopt},
                 FaultTrigger::random(1.0, 11, 2)}})},
    {"PendingGpioQuery",
     R"({"faults": [{"kind": "query", "interface": "gpio", "answer": "pending",
                     "delay_ms": 2.5}]})",
     plan_with({{pending_gpio(25 * hk::kMillisecond / 10), FaultTrigger::nth(1)}})},
    {"AllocationOfIrpsByImageAndTag",
     R"({"faults": [{"kind": "allocation", "what": "irp", "tag": "Irp ",
                     "image": "plimtor", "at": 2}]})",
     plan_with(
         {{card::PoolAllocationFault{hk::AllocationKind::Irp, hk::kIrpTag, std::string("plimtor")},
           FaultTrigger::nth(2)}})},
    {"ThreadCreations", R"({"faults": [{"kind": "thread_creation", "count": 2}]})",
     plan_with({{card::ThreadCreationFault{}, FaultTrigger::nth(1, 2)}})},
    {"RegistryTooLong",
     R"({"faults": [{"kind": "registry", "value": "TunerType", "effect": "too_long",
                     "length": 300, "client": "tuner"}]})",
     plan_with({{card::RegistryFault{std::string("TunerType"), card::RegistryFailure::TooLong, 300,
                                     card::ClientFunction::Tuner},
                 FaultTrigger::nth(1)}})},
    // tvcard's own bus pokes are a client a plan can name like the drivers.
    {"GpioWriteOfTvcardsPokes",
     R"({"faults": [{"kind": "gpio_write", "client": "tvcard", "code": 3}]})",
     plan_with({{card::GpioAccessFault{card::GpioOperation::Write, 3, card::ClientFunction::Tvcard},
                 FaultTrigger::nth(1)}})},
    {"FilterRegistration",
     R"({"faults": [{"kind": "filter_registration", "status": "0xC000009A"}]})",
     plan_with({{card::FilterRegistrationFault{static_cast<NTSTATUS>(0xC000009A)},
                 FaultTrigger::nth(1)}})},
};

class GoodPlanTest : public ::testing::TestWithParam<GoodPlan> {};

TEST_P(GoodPlanTest, ReadsAsTheSamePlanBuiltInCode) {
    EXPECT_EQ(card::parse_fault_plan(GetParam().text), GetParam().expected);
}

TEST_P(GoodPlanTest, WritesTextThatReadsBackTheSame) {
    const std::string written = card::fault_plan_to_json(GetParam().expected);
    EXPECT_EQ(card::parse_fault_plan(written), GetParam().expected) << written;
}

INSTANTIATE_TEST_SUITE_P(Plans, GoodPlanTest, ::testing::ValuesIn(kGoodPlans),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadPlan {
    const char* name;
    const char* text;
    const char* path;
    // Where the message must point: the first place this text appears.
    const char* at;
    const char* problem; // the end of the message
};

const BadPlan kBadPlans[] = {
    {"NotJson", "{\n  \"faults\": [,]\n}", "", ",", "not JSON: "},
    {"NotAnObject", "[1]", "", "[1]", "a fault plan is a JSON object"},
    {"UnknownTopMember", "{\"fautls\": []}", "fautls", "[]", "unknown member"},
    {"FaultsNotAList", "{\"faults\": 3}", "faults", "3", "is a list of faults, not 3"},
    {"FaultNotAnObject", "{\"faults\": [\"x\"]}", "faults[0]", "\"x\"", "a fault is a JSON object"},
    {"NoKind", "{\"faults\": [{}]}", "faults[0]", "{}", "this fault needs \"kind\""},
    {"UnknownKind", "{\"faults\": [{\"kind\": \"i2c_close\"}]}", "faults[0].kind", "\"i2c_close\"",
     "\"i2c_close\" is not a fault kind (i2c_open, gpio_open, i2c_release, gpio_release, i2c_nack"},
    {"ZeroCookieOfARelease",
     "{\"faults\": [{\"kind\": \"gpio_release\", \"effect\": \"zero_cookie\"}]}",
     "faults[0].effect", "\"zero_cookie\"", "not of a release"},
    {"MisspeltByte", "{\"faults\": [\n  {\"kind\": \"i2c_nack\",\n   \"byte\": \"adress\"}]}",
     "faults[0].byte", "\"adress\"", "\"adress\" is not a byte position (address, register, data)"},
    {"ReadAddress", "{\"faults\": [{\"kind\": \"i2c_nack\", \"device\": \"0xC3\"}]}",
     "faults[0].device", "\"0xC3\"", "is a read address"},
    {"AddressOutOfRange", "{\"faults\": [{\"kind\": \"i2c_nack\", \"device\": 256}]}",
     "faults[0].device", "256", "256 is not an I2C address byte"},
    {"MemberOfAnotherKind", "{\"faults\": [{\"kind\": \"i2c_open\", \"byte\": \"data\"}]}",
     "faults[0].byte", "\"data\"", "unknown member (this one takes kind, at, count"},
    {"AtZero", "{\"faults\": [{\"kind\": \"gpio_write\", \"at\": 0}]}", "faults[0].at", "0}",
     "0 is below 1"},
    {"AtNegative", "{\"faults\": [{\"kind\": \"gpio_write\", \"at\": -2}]}", "faults[0].at", "-2",
     "-2 is below 1"},
    {"AtFraction", "{\"faults\": [{\"kind\": \"gpio_write\", \"at\": 1.5}]}", "faults[0].at", "1.5",
     "1.5 is not a whole number"},
    {"AtAndProbability",
     "{\"faults\": [{\"kind\": \"gpio_write\", \"at\": 2, \"probability\": 0.5}]}",
     "faults[0].probability", "0.5", "\"at\" and \"probability\" exclude each other"},
    {"ProbabilityZero", "{\"faults\": [{\"kind\": \"gpio_write\", \"probability\": 0}]}",
     "faults[0].probability", "0}", "0 is not above 0 and at most 1"},
    {"ProbabilityAboveOne", "{\"faults\": [{\"kind\": \"gpio_write\", \"probability\": 1.5}]}",
     "faults[0].probability", "1.5", "1.5 is not above 0 and at most 1"},
    {"SeedWithoutProbability", "{\"faults\": [{\"kind\": \"gpio_write\", \"seed\": 4}]}",
     "faults[0].seed", "4}", "a seed goes with a \"probability\""},
    {"ZeroCode", "{\"faults\": [{\"kind\": \"i2c_open\", \"code\": 0}]}", "faults[0].code", "0}",
     "a failure code is non-zero"},
    {"BadHexCode", "{\"faults\": [{\"kind\": \"i2c_open\", \"code\": \"0xZZ\"}]}", "faults[0].code",
     "\"0xZZ\"", "\"0xZZ\" is not a 32-bit number"},
    {"UnknownClient", "{\"faults\": [{\"kind\": \"gpio_open\", \"client\": \"decoder\"}]}",
     "faults[0].client", "\"decoder\"", "\"decoder\" is not a client (tuner, crossbar, tvcard)"},
    {"QueryWithoutAnswer", "{\"faults\": [{\"kind\": \"query\", \"interface\": \"i2c\"}]}",
     "faults[0]", "{\"kind\"", "this fault needs \"answer\" (empty_record, pending"},
    {"SynchronousIsNoFault",
     "{\"faults\": [{\"kind\": \"query\", \"interface\": \"i2c\", \"answer\": \"synchronous\"}]}",
     "faults[0].answer", "\"synchronous\"", "\"synchronous\" is not an answer"},
    {"DelayWithoutPending",
     "{\"faults\": [{\"kind\": \"query\", \"interface\": \"i2c\", \"answer\": \"empty_record\", "
     "\"delay_ms\": 5}]}",
     "faults[0].delay_ms", "5}", "a delay goes with the pending answer"},
    {"ShortTag", "{\"faults\": [{\"kind\": \"allocation\", \"tag\": \"Wdm\"}]}", "faults[0].tag",
     "\"Wdm\"", "\"Wdm\" is not a pool tag of four characters"},
    {"ThreadLater", "{\"faults\": [{\"kind\": \"thread_creation\", \"at\": 2}]}", "faults[0].at",
     "2}", "the kernel fails the next occurrences only"},
    {"FilterByProbability",
     "{\"faults\": [{\"kind\": \"filter_registration\", \"probability\": 0.5}]}",
     "faults[0].probability", "0.5", "unknown member (this one takes kind, at, count, status)"},
    {"FilterSuccessStatus", "{\"faults\": [{\"kind\": \"filter_registration\", \"status\": 0}]}",
     "faults[0].status", "0}", "0 is not a failure status"},
    {"TwoThreadFaults",
     "{\"faults\": [{\"kind\": \"thread_creation\"}, {\"kind\": \"thread_creation\"}]}", "faults",
     "[", "fault 1 (thread_creation): one fault of this kind per plan"},
    {"RegistryWithoutEffect", "{\"faults\": [{\"kind\": \"registry\", \"value\": \"TunerType\"}]}",
     "faults[0]", "{\"kind\"", "this fault needs \"effect\" (missing, wrong_type, too_long)"},
    {"LengthWithoutTooLong",
     "{\"faults\": [{\"kind\": \"registry\", \"effect\": \"missing\", \"length\": 8}]}",
     "faults[0].length", "8}", "a length goes with the too_long effect"},
    {"LengthTooLarge",
     "{\"faults\": [{\"kind\": \"registry\", \"effect\": \"too_long\", \"length\": 2000000}]}",
     "faults[0].length", "2000000", "2000000 is above 1048576"},
    {"LaterFaultPastCommentsAndDuplicates",
     "{\"faults\": [\n {\"kind\": \"gpio_write\"}, // \"count\": \"one\"\n"
     " {\"kind\": \"gpio_write\", /* \"count\" */ \"count\": 1, \"count\": \"two\"}\n]}",
     "faults[1].count", "\"two\"", "\"two\" is not a whole number"},
};

// Line and column (from 1) of the first place `needle` appears.
std::pair<std::size_t, std::size_t> place_of(std::string_view text, std::string_view needle) {
    const std::size_t offset = text.find(needle);
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

class BadPlanTest : public ::testing::TestWithParam<BadPlan> {};

TEST_P(BadPlanTest, IsRefusedWithThePathAndThePlaceInTheText) {
    const BadPlan& bad = GetParam();
    const std::string_view text = bad.text;
    ASSERT_NE(text.find(bad.at), std::string_view::npos) << "the table's place is in the text";
    const auto [line, column] = place_of(text, bad.at);
    try {
        card::parse_fault_plan(bad.text, "fault plan 'boot.json'");
        FAIL() << "the plan was read";
    } catch (const card::FaultPlanError& error) {
        EXPECT_EQ(error.path(), bad.path);
        EXPECT_EQ(error.line(), line);
        EXPECT_EQ(error.column(), column);
        const std::string message = error.what();
        std::string head = "fault plan 'boot.json', line " + std::to_string(line) + ", column " +
                           std::to_string(column) + ": ";
        if (*bad.path != '\0')
            head += std::string(bad.path) + ": ";
        EXPECT_EQ(message.substr(0, head.size()), head) << message;
        EXPECT_NE(message.find(bad.problem, head.size()), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, BadPlanTest, ::testing::ValuesIn(kBadPlans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultPlanFileTest, NamesTheFileItReadsAndOneItCannotOpen) {
    char name[] = "/tmp/fault_plan_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name);
        out << "{\"faults\": [{\"kind\": \"gpio_read\", \"code\": 7}]}";
    }
    const FaultPlan plan = card::load_fault_plan(name);
    ASSERT_EQ(plan.faults.size(), 1u);
    EXPECT_EQ(std::get<card::GpioAccessFault>(plan.faults[0].what).code, 7u);
    {
        std::ofstream out(name);
        out << "{\"faults\": [{\"kind\": \"gpio_read\", \"code\": 0}]}";
    }
    try {
        card::load_fault_plan(name);
        FAIL() << "a zero code was read";
    } catch (const card::FaultPlanError& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("fault plan '" + std::string(name) + "', line 1", 0),
            0u)
            << error.what();
    }
    std::remove(name);
    try {
        card::load_fault_plan(name);
        FAIL() << "a missing file was read";
    } catch (const card::FaultPlanError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "fault plan '" + std::string(name) + "': cannot be opened");
        EXPECT_EQ(error.line(), 0u);
    }
}

TEST(FaultPlanFileTest, RefusesANumberNoJsonNumberHolds) {
    try {
        card::parse_fault_plan(R"({"seed": 1e999999})", "fault plan 'x.json'");
        FAIL() << "the plan was read";
    } catch (const card::FaultPlanError& error) {
        EXPECT_EQ(
            std::string(error.what()).rfind("fault plan 'x.json': not JSON: number overflow", 0),
            0u)
            << error.what();
    }
}

TEST(FaultPlanFileTest, RefusesATextLargerThanAPlanCanBeUnread) {
    const std::string huge(card::kMaxFaultPlanBytes + 1, ' ');
    EXPECT_THROW(card::parse_fault_plan(huge), card::FaultPlanError);
}

// Arrays and objects inside one another, `depth` levels of them.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

struct DeepPlan {
    const char* name;
    std::string text;
    std::string message; // the start of the message
};

class DeepPlanTest : public ::testing::TestWithParam<DeepPlan> {};

// Nesting is refused before the tree is built or quoted, where a plan of
// tens of thousands of levels would run the stack out.
TEST_P(DeepPlanTest, IsRefusedWithTheDepthAndThePlace) {
    const DeepPlan& deep = GetParam();
    try {
        card::parse_fault_plan(deep.text, "fault plan 'deep.json'");
        FAIL() << "the plan was read";
    } catch (const card::FaultPlanError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(deep.message, 0), 0u) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, DeepPlanTest,
    ::testing::Values(
        // The 65th level opens at the 64th bracket after the outer object's.
        DeepPlan{"SixtyThousandArrays", "{\"faults\": " + nested(60'000) + "}",
                 "fault plan 'deep.json', line 1, column 75: nested deeper than 64 levels of "
                 "arrays and objects"},
        DeepPlan{"ObjectsOnLaterLines",
                 "{\n\"faults\": [\n" +
                     [] {
                         std::string text;
                         for (int i = 0; i < 70; ++i)
                             text += "{\"a\":";
                         return text + "1" + std::string(70, '}');
                     }() +
                     "]}",
                 "fault plan 'deep.json', line 3, column 311: nested deeper than 64 levels"},
        // At the limit the plan is read, and its odd value quoted short.
        DeepPlan{"AtTheLimitQuotedShort", "{\"faults\": [" + nested(62) + "]}",
                 "fault plan 'deep.json', line 1, column 13: faults[0]: a fault is a JSON "
                 "object with a \"kind\", not " +
                     std::string(37, '[') + "..."},
        // Brackets in strings and comments are no nesting.
        DeepPlan{"BracketsInAStringAreText", "{\"seed\": \"" + std::string(70'000, '[') + "\"}",
                 "fault plan 'deep.json', line 1, column 10: seed: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaultPlanFileTest, BracketsInACommentAreNoNesting) {
    const std::string text = "// " + std::string(70'000, '[') + "\n/* " + nested(100) + " */{}";
    EXPECT_TRUE(card::parse_fault_plan(text).empty());
}

TEST(FaultPlanFileTest, TheFuzzSeedsArePlans) {
    for (const char* seed : {"every_kind.json", "one_nack.json", "tvcard_client.json"}) {
        const std::string path =
            std::string(TVCARD_SOURCE_DIR) + "/fuzz/corpus/fuzz_fault_plan/" + seed;
        EXPECT_FALSE(card::load_fault_plan(path).empty()) << path;
    }
    EXPECT_EQ(card::load_fault_plan(std::string(TVCARD_SOURCE_DIR) +
                                    "/fuzz/corpus/fuzz_fault_plan/every_kind.json")
                  .faults.size(),
              15u);
}

TEST(FaultPlanDescriptionTest, SaysWhatFailsAndWhen) {
    const FaultPlan plan = card::parse_fault_plan(R"({"faults": [
        {"kind": "i2c_nack", "device": "0xC2", "at": 2},
        {"kind": "registry", "value": "TunerType", "effect": "missing", "count": 0},
        {"kind": "allocation", "what": "irp", "image": "plimtor", "probability": 0.25, "seed": 7},
        {"kind": "gpio_open", "effect": "status", "client": "tuner", "at": 3, "count": 2}]})");
    ASSERT_EQ(plan.faults.size(), 4u);
    EXPECT_EQ(card::describe_fault(plan.faults[0]), "i2c_nack address of 0xC2 at 2");
    EXPECT_EQ(card::describe_fault(plan.faults[1]), "registry TunerType missing every time");
    EXPECT_EQ(card::describe_fault(plan.faults[2]),
              "allocation irp of plimtor with p=0.25 (seed 7)");
    EXPECT_EQ(card::describe_fault(plan.faults[3]), "gpio_open status 0xFA of the tuner at 3 to 4");
}

} // namespace
