// Which lines the shell keeps, where it keeps its history file and how the
// file stays bounded.
#include "app/tvcard/shell/line_history.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

namespace tvcard {
namespace {

TEST(HistoryList, KeepsNoBlankOrRepeatedLineAndDropsTheOldestPastItsBound) {
    History history(3);
    EXPECT_TRUE(history.add("a"));
    EXPECT_FALSE(history.add("   "));
    EXPECT_FALSE(history.add("a "));
    EXPECT_TRUE(history.add("b"));
    EXPECT_TRUE(history.add("a"));
    EXPECT_TRUE(history.add("c"));
    EXPECT_EQ(history.entries(), (std::vector<std::string>{"b", "a", "c"}));
}

struct PathCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::optional<std::string> path;
};

class HistoryPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(HistoryPath, FollowsTheEnvironment) {
    const auto& env = GetParam().environment;
    auto path = history_file_path([&](const char* name) -> const char* {
        auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
    if (GetParam().path) {
        ASSERT_TRUE(path);
        EXPECT_EQ(path->string(), *GetParam().path);
    } else {
        EXPECT_FALSE(path) << path->string();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environment, HistoryPath,
    ::testing::Values(
        PathCase{"OwnSettingWins",
                 {{"TVCARD_HISTORY", "/tmp/h"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/home/u"}},
                 "/tmp/h"},
        PathCase{"EmptyOwnSettingMeansNone",
                 {{"TVCARD_HISTORY", ""}, {"HOME", "/home/u"}},
                 std::nullopt},
        PathCase{
            "XdgStateHome", {{"XDG_STATE_HOME", "/s"}, {"HOME", "/home/u"}}, "/s/tvcard/history"},
        PathCase{"RelativeXdgStateHomeIsIgnored",
                 {{"XDG_STATE_HOME", "s"}, {"HOME", "/home/u"}},
                 "/home/u/.local/state/tvcard/history"},
        PathCase{"Home", {{"HOME", "/home/u"}}, "/home/u/.local/state/tvcard/history"},
        PathCase{"NeitherMeansNone", {}, std::nullopt},
        PathCase{"EmptyHomeMeansNone", {{"HOME", ""}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A fresh folder for one test.
std::filesystem::path test_directory() {
    return tests::scratch_directory("shell_history");
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(HistoryFile, AppendsMakingItsFoldersAndLoadsInOrder) {
    const auto path = test_directory() / "state" / "tvcard" / "history";
    EXPECT_TRUE(load_history_file(path, 10).empty());
    ASSERT_TRUE(append_history_file(path, "tune --channel 7"));
    ASSERT_TRUE(append_history_file(path, "status"));
    EXPECT_EQ(load_history_file(path, 10),
              (std::vector<std::string>{"tune --channel 7", "status"}));
}

TEST(HistoryFile, AFileLongerThanTheBoundIsCutToItsNewestLines) {
    const auto path = test_directory() / "history";
    {
        std::ofstream out(path, std::ios::trunc);
        for (int i = 1; i <= 7; ++i)
            out << "wait " << i << "\n";
    }
    const std::vector<std::string> newest{"wait 5", "wait 6", "wait 7"};
    EXPECT_EQ(load_history_file(path, 3), newest);
    EXPECT_EQ(lines_of(path), newest);
}

TEST(HistoryFile, AnUnwritablePlaceIsReportedNotThrown) {
    const auto blocker = test_directory() / "not-a-folder";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(append_history_file(blocker / "history", "status"));
}

} // namespace
} // namespace tvcard
