// The order and answer checks of the load runs, on histories made up to show
// what they accept and what they reject.
#include "tests/load/request_ledger.h"

#include <gtest/gtest.h>

namespace loadtest {
namespace {

constexpr hk::VirtualTime kMs = hk::kMillisecond;

SentRequest sent(std::string what, std::uint64_t from, std::uint64_t until,
                 hk::VirtualTime finished, std::string device = "tuner") {
    SentRequest r;
    r.device = std::move(device);
    r.client = "client";
    r.what = std::move(what);
    r.sent_from = from;
    r.sent_until = until;
    r.reply.status = STATUS_SUCCESS;
    r.reply.completed_at = finished;
    r.reply.completed_by = "client";
    return r;
}

SentRequest with(SentRequest r, StateAccess access) {
    r.access = std::move(access);
    return r;
}

StateAccess write(std::int64_t value, bool took_effect = true) {
    return {"frequency", true, took_effect, value};
}
StateAccess read(std::int64_t value) {
    return {"frequency", false, false, value};
}

struct OrderCase {
    const char* name;
    std::vector<SentRequest> history;
    std::size_t problems;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class ArrivalOrderCheck : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ArrivalOrderCheck, FlagsARequestFinishedBeforeOneThatSurelyArrivedAheadOfIt) {
    EXPECT_EQ(arrival_order_problems(GetParam().history).size(), GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, ArrivalOrderCheck,
    ::testing::Values(
        OrderCase{"InOrder", {sent("a", 1, 2, 5 * kMs), sent("b", 3, 4, 6 * kMs)}, 0},
        OrderCase{"SameMoment", {sent("a", 1, 2, 5 * kMs), sent("b", 3, 4, 5 * kMs)}, 0},
        OrderCase{"LaterFinishedFirst", {sent("a", 1, 2, 6 * kMs), sent("b", 3, 4, 5 * kMs)}, 1},
        // Brackets that overlap say nothing about which arrived first.
        OrderCase{"Overlapping", {sent("a", 1, 4, 6 * kMs), sent("b", 2, 3, 5 * kMs)}, 0},
        OrderCase{"AheadOfTwo",
                  {sent("a", 1, 2, 9 * kMs), sent("b", 3, 4, 5 * kMs), sent("c", 5, 6, 7 * kMs)},
                  2},
        // Each device keeps its own order.
        OrderCase{
            "OtherDevice", {sent("a", 1, 2, 6 * kMs), sent("b", 3, 4, 5 * kMs, "crossbar")}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    std::vector<SentRequest> history;
    std::size_t problems;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class StateAnswerCheck : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StateAnswerCheck, FlagsAReadThatNoEarlierWriteCouldHaveLeft) {
    EXPECT_EQ(state_answer_problems(GetParam().history, "tuner", "frequency", 0).size(),
              GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, StateAnswerCheck,
    ::testing::Values(AnswerCase{"Initial", {with(sent("get", 1, 2, 1 * kMs), read(0))}, 0},
                      AnswerCase{"LastWrite",
                                 {with(sent("set", 1, 2, 5 * kMs), write(100)),
                                  with(sent("set", 3, 4, 9 * kMs), write(200)),
                                  with(sent("get", 5, 6, 9 * kMs), read(200)),
                                  with(sent("get", 7, 8, 12 * kMs), read(200))},
                                 0},
                      AnswerCase{"StaleValue",
                                 {with(sent("set", 1, 2, 5 * kMs), write(100)),
                                  with(sent("set", 3, 4, 9 * kMs), write(200)),
                                  with(sent("get", 5, 6, 12 * kMs), read(100))},
                                 1},
                      AnswerCase{"ValueFromTheFuture",
                                 {with(sent("get", 1, 2, 3 * kMs), read(100)),
                                  with(sent("set", 3, 4, 5 * kMs), write(100))},
                                 1},
                      // Finished at the same moment as the write: carried out just before
                      // or just after it.
                      AnswerCase{"SameMoment",
                                 {with(sent("set", 1, 2, 5 * kMs), write(100)),
                                  with(sent("get", 3, 4, 5 * kMs), read(0)),
                                  with(sent("get", 5, 6, 5 * kMs), read(100))},
                                 0},
                      AnswerCase{"FailedWriteChangesNothing",
                                 {with(sent("set", 1, 2, 5 * kMs), write(100)),
                                  with(sent("set", 3, 4, 6 * kMs), write(200, false)),
                                  with(sent("get", 5, 6, 7 * kMs), read(100)),
                                  with(sent("get", 7, 8, 8 * kMs), read(200))},
                                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompleterCheck, FlagsARequestFinishedByAThreadThatSentTheDeviceNothing) {
    std::vector<SentRequest> history = {sent("a", 1, 2, 1 * kMs), sent("b", 3, 4, 2 * kMs)};
    EXPECT_TRUE(completer_problems(history).empty());
    history[1].reply.completed_by = "DemodTrackingThread";
    EXPECT_EQ(completer_problems(history).size(), 1u);
}

} // namespace
} // namespace loadtest
