// The README's tour carried out as a newcomer would type it: every command
// line of the tour's block run by the shell in a fresh folder with tvcard on
// the PATH, each expected to succeed and to leave the files it names, so the
// README and the program cannot drift apart.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using ::testing::StartsWith;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of the first fenced block at or after `from`; empty when there is none.
std::vector<std::string> block_after(const std::vector<std::string>& lines, std::size_t from) {
    std::vector<std::string> block;
    std::size_t i = from;
    while (i < lines.size() && lines[i].rfind("```", 0) != 0)
        ++i;
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i)
        block.push_back(lines[i]);
    return block;
}

// A command of the tour: a "$ " line and the "> " lines continuing it.
struct TourLine {
    std::string text;
    bool opens_viewer = false; // marked "# opens ...": a window, not run here
};

std::vector<TourLine> tour_lines(const std::string& readme) {
    std::vector<std::string> lines = lines_of(readme);
    std::size_t marker = 0;
    while (marker < lines.size() && lines[marker].rfind("<!-- tour", 0) != 0)
        ++marker;
    EXPECT_LT(marker, lines.size()) << "README.md has no <!-- tour ... --> marker";
    static const std::regex opens(R"(\s#\s*opens\b)");
    std::vector<TourLine> tour;
    for (const std::string& line : block_after(lines, marker)) {
        if (line.rfind("$ ", 0) == 0) {
            tour.push_back({line.substr(2), std::regex_search(line, opens)});
        } else if (line.rfind("> ", 0) == 0 && !tour.empty()) {
            tour.back().text += "\n" + line.substr(2);
        } else {
            EXPECT_TRUE(line.empty()) << "a tour line neither '$ ' nor '> ': " << line;
        }
    }
    return tour;
}

// The files a command line says it writes: after --svg, --trace, --dot,
// "trace save" and a shell redirection.
std::vector<std::string> files_written(const std::string& text) {
    static const std::regex file(R"((?:--svg|--trace|--dot|save|>)\s+([A-Za-z0-9_.-]+\.[a-z]+))");
    std::vector<std::string> files;
    for (std::sregex_iterator it(text.begin(), text.end(), file), end; it != end; ++it)
        files.push_back((*it)[1]);
    return files;
}

std::string first_word(const std::string& text) {
    return text.substr(0, text.find_first_of(" \n"));
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ReadmeTour, EveryLineRunsOnAFreshMachineAndWritesWhatItSays) {
    const std::vector<TourLine> tour =
        tour_lines(read_file(std::filesystem::path(TVCARD_SOURCE_DIR) / "README.md"));
    ASSERT_FALSE(tour.empty());
    std::filesystem::path directory = test_directory() / "tour";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    // What the tour reads from the source tree, where it is typed.
    std::filesystem::create_directory_symlink(std::filesystem::path(TVCARD_SOURCE_DIR) / "doc",
                                              directory / "doc");
    const char* path = std::getenv("PATH");
    const std::vector<std::string> environment = {
        "PATH=" + std::filesystem::path(TVCARD_EXE).parent_path().string() + ":" +
            (path ? path : "/usr/bin:/bin"),
        "TVCARD_DEVICE_STORE=" + (directory / "no-device-store").string(),
        "XDG_STATE_HOME=" + (directory / "state").string(), "MANPAGER=cat", "MANWIDTH=80"};

    std::size_t ran = 0, files_checked = 0;
    for (const TourLine& line : tour) {
        SCOPED_TRACE(line.text);
        if (line.opens_viewer)
            continue;
        const std::string program = first_word(line.text);
        if (program != "tvcard" && !installed(program)) {
            std::cout << "[ SKIPPED ] " << program << " is not installed: " << line.text << "\n";
            continue;
        }
        TvcardRun run = run_program("/bin/sh", {"-c", line.text}, directory, environment);
        ++ran;
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        for (const std::string& file : files_written(line.text)) {
            ++files_checked;
            EXPECT_TRUE(std::filesystem::exists(directory / file)) << file;
            EXPECT_GT(std::filesystem::exists(directory / file)
                          ? std::filesystem::file_size(directory / file)
                          : 0u,
                      0u)
                << file << " is empty";
        }
    }
    EXPECT_GT(ran, tour.size() / 2) << "most of the tour should run here";
    EXPECT_GT(files_checked, 0u);
}

// The viewers are marked, and only they: a tvcard line is never skipped.
TEST(ReadmeTour, OnlyViewerLinesAreMarkedToBeSkipped) {
    for (const TourLine& line :
         tour_lines(read_file(std::filesystem::path(TVCARD_SOURCE_DIR) / "README.md")))
        if (line.opens_viewer) {
            EXPECT_NE(first_word(line.text), "tvcard") << line.text;
        }
}

// The README starts with the two set-up commands, and the Makefile has them.
TEST(ReadmeSetUp, TheFirstLinesAreMakeRunAndMakeTest) {
    const std::vector<std::string> lines =
        lines_of(read_file(std::filesystem::path(TVCARD_SOURCE_DIR) / "README.md"));
    const std::vector<std::string> first = block_after(lines, 0);
    ASSERT_GE(first.size(), 2u);
    EXPECT_THAT(first[0], StartsWith("make run "));
    EXPECT_THAT(first[1], StartsWith("make test "));
    const std::string makefile = read_file(std::filesystem::path(TVCARD_SOURCE_DIR) / "Makefile");
    for (const char* target : {"\nrun:", "\ntest:"})
        EXPECT_NE(makefile.find(target), std::string::npos) << target;
}

} // namespace
