// The text bus trace names the demodulator's register accesses under the
// transactions that make them; the other formats stay the card's own.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(TvcardDemodTrace, NamesEachRegisterAccessUnderItsTransaction) {
    std::string trace = (test_directory() / "bus.txt").string();
    TvcardRun run = run_tvcard({"--trace", trace, "tune", "--channel", "30", "--mode", "atsc"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = read_file(trace);
    EXPECT_THAT(text,
                HasSubstr(" tuner S W 14 A 01 A 13 A P\n  demod: write 01 mode: 13 (8VSB)\n"));
    // A read names its register by the write before it; the line follows the read.
    EXPECT_THAT(text, HasSubstr(" tuner S W 14 A 5E A P\n"));
    EXPECT_THAT(text, HasSubstr(" tuner S R 15 A 00 N P*\n  demod: read 5E 8VSB lock: 00 "
                                "(not locked)\n"));
    // Transactions to the tuner module get no such line.
    EXPECT_THAT(text, Not(HasSubstr(" C2 A 06 A B0 A CE A A3 A P\n  demod:")));
}

TEST(TvcardDemodTrace, JsonLinesTracesAreTheCardsOwn) {
    std::string trace = (test_directory() / "bus.jsonl").string();
    TvcardRun run = run_tvcard({"--trace", trace, "tune", "--channel", "30", "--mode", "atsc"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(read_file(trace), Not(HasSubstr("demod:")));
}

} // namespace
