// How the installer builds the INF paths from its current directory: the
// separator rule for a drive root, and directories too long for its buffers.
#include "installer/inf_path.h"
#include "installer/install_drivers.h"
#include "tests/installer/win32_sandbox.h"

#include <cstring>

namespace installer_test {
namespace {

struct SeparatorCase {
    const char* name;
    const char* folder; // below the root of drive D:
    const char* windows_directory;
};

class SeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SeparatorTest, OneSeparatorBetweenDirectoryAndInf) {
    Win32Sandbox sandbox;
    const auto media = sandbox.make_media(sandbox.drive_d / GetParam().folder);
    sandbox.enter(media);
    ASSERT_EQ(InstallDrivers(), INSTALL_SUCCEEDED);

    const std::string directory = GetParam().windows_directory;
    std::vector<std::string> expected_paths;
    for (const char* inf : {"sedrin.inf", "sedrin.inf", "plimtor.inf", "vandik.inf"}) {
        expected_paths.push_back(directory + inf);
    }
    std::vector<std::string> recorded_paths;
    for (const auto& device : sandbox.devices()) {
        recorded_paths.push_back(device.inf_path);
    }
    EXPECT_EQ(recorded_paths, expected_paths);
    EXPECT_EQ(sandbox.recorded_calls().at(1), find_call(directory + "sedrin.inf"));
}

INSTANTIATE_TEST_SUITE_P(Directories, SeparatorTest,
                         ::testing::Values(SeparatorCase{"DriveRoot", "", "D:\\"},
                                           SeparatorCase{"Folder", "cards", "D:\\cards\\"},
                                           SeparatorCase{"DeepFolder", "tv card/drivers/v1",
                                                         "D:\\tv card\\drivers\\v1\\"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder below D:\ whose Windows path has exactly the given length.
std::filesystem::path folder_of_windows_length(const Win32Sandbox& sandbox, std::size_t length) {
    std::size_t remaining = length - 3; // after "D:\"
    std::filesystem::path folder = sandbox.drive_d;
    char letter = 'a';
    while (remaining > 201) {
        folder /= std::string(200, letter++);
        remaining -= 201; // the part and the separator after it
    }
    return folder / std::string(remaining, letter);
}

struct LongDirectoryCase {
    const char* name;
    std::size_t directory_length;
    int result;
    std::size_t devices;
    std::size_t file_searches;
};

class LongDirectoryTest : public ::testing::TestWithParam<LongDirectoryCase> {};

TEST_P(LongDirectoryTest, PathsThatDoNotFitCountAsMissingInfs) {
    Win32Sandbox sandbox;
    const auto media =
        sandbox.make_media(folder_of_windows_length(sandbox, GetParam().directory_length));
    sandbox.enter(media);
    CHAR directory[400];
    ASSERT_EQ(GetCurrentDirectoryA(sizeof directory, directory), GetParam().directory_length);

    EXPECT_EQ(InstallDrivers(), GetParam().result);
    EXPECT_EQ(sandbox.devices().size(), GetParam().devices);
    std::size_t searches = 0;
    for (const std::string& call : sandbox.recorded_calls()) {
        searches += call.rfind("FindFirstFileA", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(searches, GetParam().file_searches);
}

// 300 characters hold 299 and the terminator: "<dir>\sedrin.inf" fits up to a
// 288-character directory, "<dir>\plimtor.inf" up to 287.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LongDirectoryTest,
    ::testing::Values(LongDirectoryCase{"AllPathsFit", 287, INSTALL_SUCCEEDED, 4, 3},
                      LongDirectoryCase{"TunerPathTooLong", 288, INSTALL_INF_MISSING, 2, 1},
                      LongDirectoryCase{"CapturePathTooLong", 289, INSTALL_INF_MISSING, 0, 0},
                      LongDirectoryCase{"DirectoryFillsBuffer", 299, INSTALL_INF_MISSING, 0, 0},
                      LongDirectoryCase{"DirectoryExceedsBuffer", 300, INSTALL_INF_MISSING, 0, 0},
                      LongDirectoryCase{"FarTooLong", 390, INSTALL_INF_MISSING, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BuildCase {
    const char* directory;
    const char* inf;
    DWORD buffer_chars;
    BOOL fits;
    const char* path;
};

void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << c.directory << " + " << c.inf << " in " << c.buffer_chars;
}

class BuildInfPathTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildInfPathTest, WritesNothingBeyondTheBuffer) {
    const BuildCase& c = GetParam();
    std::vector<CHAR> memory(c.buffer_chars + 16, '#');
    EXPECT_EQ(BuildInfPath(c.directory, c.inf, memory.data(), c.buffer_chars), c.fits);
    EXPECT_STREQ(memory.data(), c.path);
    for (std::size_t i = c.buffer_chars; i < memory.size(); ++i) {
        ASSERT_EQ(memory[i], '#') << "byte " << i << " past the buffer was written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildInfPathTest,
    ::testing::Values(BuildCase{"C:\\", "sedrin.inf", 300, TRUE, "C:\\sedrin.inf"},
                      BuildCase{"C:\\tv", "sedrin.inf", 300, TRUE, "C:\\tv\\sedrin.inf"},
                      // "C:\tv\sedrin.inf" is 16 characters: 17 with the terminator.
                      BuildCase{"C:\\tv", "sedrin.inf", 17, TRUE, "C:\\tv\\sedrin.inf"},
                      BuildCase{"C:\\tv", "sedrin.inf", 16, FALSE, ""},
                      BuildCase{"C:\\tv", "sedrin.inf", 6, FALSE, ""},
                      BuildCase{"C:\\tv", "sedrin.inf", 1, FALSE, ""}));

} // namespace
} // namespace installer_test
