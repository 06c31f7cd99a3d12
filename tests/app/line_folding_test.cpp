// Runs of identical lines folded to one and a count, whatever pieces the
// text comes in; different lines and partial lines pass as they are.
#include "app/tvcard/output/line_folding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct FoldCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string shown;
};

class LineFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(LineFolding, ShowsEachRunOnceWithItsCount) {
    std::ostringstream out;
    tvcard::LineFolder folder(out);
    for (const std::string& piece : GetParam().pieces)
        folder.write(piece);
    folder.flush();
    EXPECT_EQ(out.str(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LineFolding,
    ::testing::Values(
        FoldCase{"DifferentLinesPass", {"a\n", "b\n", "a\n"}, "a\nb\na\n"},
        FoldCase{"TwoInARow", {"a\n", "a\n"}, "a\n  [the line above 1 more time]\n"},
        FoldCase{"ARunThenAnother",
                 {"a\n", "a\n", "a\n", "b\n", "b\n"},
                 "a\n  [the line above 2 more times]\nb\n  [the line above 1 more time]\n"},
        // The drivers print a prefix and a body as two calls.
        FoldCase{"LinesInPieces",
                 {"plimtor: ", "x\n", "plimtor: ", "x\n", "plimtor: ", "y\n"},
                 "plimtor: x\n  [the line above 1 more time]\nplimtor: y\n"},
        FoldCase{"SeveralLinesInOnePiece", {"a\na\na\n"}, "a\n  [the line above 2 more times]\n"},
        FoldCase{"APartialLineIsKeptToTheEnd", {"a\n", "a"}, "a\na"},
        FoldCase{"BlankLinesFoldToo", {"\n", "\n", "\n"}, "\n  [the line above 2 more times]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineFoldingFlush, StartsAfreshSoTheSameLineShowsAgainAfterIt) {
    std::ostringstream out;
    tvcard::LineFolder folder(out);
    folder.write("a\n");
    folder.write("a\n");
    folder.flush();
    folder.write("a\n");
    folder.flush();
    EXPECT_EQ(out.str(), "a\n  [the line above 1 more time]\na\n");
}

} // namespace
