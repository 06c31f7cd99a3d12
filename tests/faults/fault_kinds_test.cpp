// The table of fault kinds: every kind reads its own example, writes it back
// in a form that reads the same, takes no member it does not list, and has
// words for the help page and an arming, on the card or above it.
#include "app/machine/fault_arming.h"
#include "card/faults/fault_kinds.h"
#include "card/faults/fault_plan_injector.h"
#include "card/faults/fault_plan_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>

namespace {

using card::FaultKind;
using nlohmann::json;

const std::set<std::string> kTriggerMembers = {"at", "count", "probability", "seed"};

std::string plan_of(std::string_view fault) {
    return R"({"seed": 5, "faults": [)" + std::string(fault) + "]}";
}

std::string kind_name(const ::testing::TestParamInfo<std::string_view>& info) {
    return std::string(info.param);
}

std::vector<std::string_view> kind_names() {
    std::vector<std::string_view> names;
    for (const FaultKind& kind : card::fault_kinds())
        names.push_back(kind.name);
    return names;
}

class FaultKindTest : public ::testing::TestWithParam<std::string_view> {
  protected:
    const FaultKind& kind() const {
        const FaultKind* found = card::fault_kind_named(GetParam());
        EXPECT_NE(found, nullptr);
        return *found;
    }
};

TEST_P(FaultKindTest, ItsExampleReadsAsAFaultOfTheKind) {
    const card::FaultPlan plan = card::parse_fault_plan(plan_of(kind().example), "example");
    ASSERT_EQ(plan.faults.size(), 1u);
    EXPECT_EQ(card::fault_kind_of(plan.faults[0].what), &kind());
    EXPECT_EQ(card::fault_kind_name(plan.faults[0].what), kind().name);
    EXPECT_THAT(card::describe_fault(plan.faults[0]), ::testing::StartsWith(kind().name));
}

TEST_P(FaultKindTest, ItsExampleNamesEveryMemberOfTheKindAndNoOther) {
    const json example = json::parse(kind().example);
    EXPECT_EQ(example.at("kind"), std::string(kind().name));
    for (std::string_view member : kind().members)
        EXPECT_TRUE(example.contains(member)) << member;
    for (const auto& [member, value] : example.items()) {
        const bool own =
            std::find(kind().members.begin(), kind().members.end(), member) != kind().members.end();
        EXPECT_TRUE(own || member == "kind" || kTriggerMembers.count(member)) << member;
    }
}

TEST_P(FaultKindTest, WritesWhatReadsBackTheSameAndNamesOnlyItsMembers) {
    const card::FaultPlan plan = card::parse_fault_plan(plan_of(kind().example), "example");
    const std::string written = card::fault_plan_to_json(plan);
    EXPECT_EQ(card::parse_fault_plan(written, "written"), plan) << written;
    const json fault = json::parse(written).at("faults").at(0);
    for (const auto& [member, value] : fault.items()) {
        const bool own =
            std::find(kind().members.begin(), kind().members.end(), member) != kind().members.end();
        EXPECT_TRUE(own || member == "kind" || kTriggerMembers.count(member)) << member;
    }
    // Written once more, the text is the same: nothing drifts on the way.
    EXPECT_EQ(card::fault_plan_to_json(card::parse_fault_plan(written)), written);
}

TEST_P(FaultKindTest, RefusesAMemberItDoesNotTake) {
    json example = json::parse(kind().example);
    example["adress"] = 1;
    try {
        card::parse_fault_plan(plan_of(example.dump()), "example");
        FAIL() << "a misspelt member was taken";
    } catch (const card::FaultPlanError& error) {
        EXPECT_EQ(error.path(), "faults[0].adress");
        std::string list = "kind, at, count";
        if (!kind().next_only)
            list += ", probability, seed";
        for (std::string_view member : kind().members)
            list += ", " + std::string(member);
        EXPECT_THAT(error.what(),
                    ::testing::HasSubstr("unknown member (this one takes " + list + ")"));
    }
}

// A new kind without words for the help page or without an arming fails
// here: the card arms its own, and the machine those the card cannot reach.
TEST_P(FaultKindTest, HasHelpWordsAndAnArming) {
    EXPECT_FALSE(kind().help.empty());
    ASSERT_NE(kind().arming, card::FaultArming::Unset);
    const machine::AboveCardArming* above = machine::above_card_arming(kind().name);
    const card::FaultPlan plan = card::parse_fault_plan(plan_of(kind().example), "example");
    EXPECT_EQ(card::FaultInjector::arms(plan.faults.at(0).what),
              kind().arming == card::FaultArming::Card);
    if (kind().arming == card::FaultArming::AboveCard) {
        ASSERT_NE(above, nullptr) << "no arming above the card for " << kind().name;
        EXPECT_NE(above->arm, nullptr);
        EXPECT_NE(above->fired, nullptr);
        EXPECT_NE(above->disarm, nullptr);
    } else {
        EXPECT_EQ(above, nullptr) << kind().name << " is the card's, armed twice";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultKindTest, ::testing::ValuesIn(kind_names()), kind_name);

TEST(FaultKindTableTest, NamesEachKindOnceAndArmsAboveTheCardOnlyKindsOfTheTable) {
    std::set<std::string_view> names;
    for (const FaultKind& kind : card::fault_kinds())
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name << " twice";
    for (std::string_view name : {"allocation", "thread_creation", "filter_registration"}) {
        ASSERT_NE(card::fault_kind_named(name), nullptr);
        EXPECT_EQ(card::fault_kind_named(name)->arming, card::FaultArming::AboveCard);
    }
    EXPECT_EQ(card::fault_kind_named("bogus"), nullptr);
}

TEST(FaultKindTableTest, AnUnknownKindIsRefusedNamingEveryKindInOrder) {
    std::string list;
    for (const FaultKind& kind : card::fault_kinds())
        list += (list.empty() ? "" : ", ") + std::string(kind.name);
    EXPECT_THROW(
        {
            try {
                card::parse_fault_plan(plan_of(R"({"kind": "i2c_nak"})"), "p");
            } catch (const card::FaultPlanError& error) {
                EXPECT_STREQ(error.what(),
                             ("p, line 1, column 33: faults[0].kind: \"i2c_nak\" is not a fault "
                              "kind (" +
                              list + ")")
                                 .c_str());
                throw;
            }
        },
        card::FaultPlanError);
}

} // namespace
