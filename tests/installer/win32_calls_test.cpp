// The user-mode stand-ins as a Windows program sees them: current directory,
// file search, named mutexes, message boxes, drive mappings and settings.
#include "platform/win32/path_mapping.h"
#include "tests/installer/win32_sandbox.h"

#include <cstdlib>
#include <cstring>

namespace installer_test {
namespace {

// ---- GetCurrentDirectoryA ------------------------------------------------

struct DirectoryCase {
    const char* name;
    const char* folder; // below D:\ (the sandbox's drive)
    DWORD buffer_chars;
    DWORD result;
    const char* text; // what the buffer holds afterwards
};

class CurrentDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(CurrentDirectoryTest, AnswersAsThePlatformDoes) {
    Win32Sandbox sandbox;
    std::filesystem::create_directories(sandbox.drive_d / GetParam().folder);
    sandbox.enter(sandbox.drive_d / GetParam().folder);
    CHAR buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(GetCurrentDirectoryA(GetParam().buffer_chars, buffer), GetParam().result);
    EXPECT_STREQ(buffer, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentDirectoryTest,
    ::testing::Values(DirectoryCase{"DriveRoot", "", 64, 3, "D:\\"},
                      DirectoryCase{"Folder", "tv/cards", 64, 11, "D:\\tv\\cards"},
                      // Too small: the size needed, terminator included; buffer untouched.
                      DirectoryCase{"NoRoomForTerminator", "tv/cards", 11, 12, "untouched"},
                      DirectoryCase{"ExactFit", "tv/cards", 12, 11, "D:\\tv\\cards"},
                      DirectoryCase{"NoBuffer", "tv", 0, 6, "untouched"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurrentDirectory, FolderOnNoDriveIsAnError) {
    Win32Sandbox sandbox;
    sandbox.adjust([&](auto& s) { s.drives = {{'D', sandbox.drive_d}}; });
    sandbox.enter(sandbox.root());
    CHAR buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// ---- Windows paths on the host -------------------------------------------

struct PathCase {
    const char* windows;
    bool ok;
    const char* host; // below the sandbox's D: folder
    DWORD error;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.windows;
}

class WindowsPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPathTest, MapsThroughTheDriveLetters) {
    Win32Sandbox sandbox;
    std::filesystem::create_directories(sandbox.drive_d / "cwd");
    sandbox.enter(sandbox.drive_d / "cwd");
    std::filesystem::path host;
    DWORD error = ERROR_SUCCESS;
    const bool ok = win32host::windows_to_host_path(
        GetParam().windows, win32host::win32_settings().drives, host, error);
    ASSERT_EQ(ok, GetParam().ok);
    if (ok) {
        const std::string below = GetParam().host;
        EXPECT_EQ(host, below.empty() ? sandbox.drive_d : sandbox.drive_d / below);
    } else {
        EXPECT_EQ(error, GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsPathTest,
    ::testing::Values(PathCase{"D:\\cards\\sedrin.inf", true, "cards/sedrin.inf", 0},
                      PathCase{"d:/cards//x", true, "cards/x", 0},
                      PathCase{"D:\\a\\..\\..\\b", true, "b", 0}, // never above the root
                      PathCase{"D:", true, "", 0}, PathCase{"sub\\f.inf", true, "cwd/sub/f.inf", 0},
                      PathCase{"\\top.inf", true, "top.inf", 0},
                      PathCase{"Z:\\x", false, "", ERROR_PATH_NOT_FOUND},
                      PathCase{"\\\\server\\share\\x", false, "", ERROR_PATH_NOT_FOUND},
                      PathCase{"D:\\a|b", false, "", ERROR_INVALID_NAME},
                      PathCase{"D:x", false, "", ERROR_INVALID_NAME}));

TEST(HostPath, ClosestDriveWins) {
    const std::vector<win32host::DriveMapping> drives = {{'C', "/"}, {'E', "/srv/card"}};
    std::string windows;
    ASSERT_TRUE(win32host::host_to_windows_path("/srv/card/inf", drives, windows));
    EXPECT_EQ(windows, "E:\\inf");
    ASSERT_TRUE(win32host::host_to_windows_path("/srv/cards", drives, windows));
    EXPECT_EQ(windows, "C:\\srv\\cards");
    ASSERT_TRUE(win32host::host_to_windows_path("/srv/card", drives, windows));
    EXPECT_EQ(windows, "E:\\");
}

// ---- FindFirstFileA / FindNextFileA / FindClose ----------------------------

class FindFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_text(sandbox_.drive_d / "media" / "sedrin.inf", "12345");
        write_text(sandbox_.drive_d / "media" / "plimtor.inf", "x");
        write_text(sandbox_.drive_d / "media" / "notes.txt", "x");
        std::filesystem::create_directories(sandbox_.drive_d / "media" / "sub.inf");
    }
    Win32Sandbox sandbox_;
};

TEST_F(FindFileTest, ReportsAPresentFile) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA("D:\\media\\sedrin.inf", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "sedrin.inf");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FindFileTest, NamesCompareWithoutCase) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA("d:\\MEDIA\\Sedrin.INF", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "sedrin.inf");
    FindClose(search);
}

struct AbsentCase {
    const char* path;
    DWORD error;
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
    *os << c.path;
}

class FindAbsentTest : public FindFileTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(FindAbsentTest, GivesInvalidHandleAndTheReason) {
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA(GetParam().path, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), GetParam().error);
    EXPECT_EQ(win32host::open_handle_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindAbsentTest,
    ::testing::Values(AbsentCase{"D:\\media\\vandik.inf", ERROR_FILE_NOT_FOUND},
                      AbsentCase{"D:\\nowhere\\vandik.inf", ERROR_PATH_NOT_FOUND},
                      AbsentCase{"Q:\\vandik.inf", ERROR_PATH_NOT_FOUND},
                      AbsentCase{"D:\\media\\", ERROR_FILE_NOT_FOUND},
                      AbsentCase{"D:\\media\\*.sys", ERROR_FILE_NOT_FOUND}));

TEST_F(FindFileTest, WildcardsListEveryMatch) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA("D:\\media\\*.inf", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names = {data.cFileName};
    while (FindNextFileA(search, &data)) {
        names.push_back(data.cFileName);
        if (names.back() == "sub.inf") {
            EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        }
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(names, (std::vector<std::string>{"plimtor.inf", "sedrin.inf", "sub.inf"}));
    FindClose(search);
}

// ---- Named mutexes ------------------------------------------------------

TEST(NamedMutex, SecondCreationFindsTheFirst) {
    Win32Sandbox sandbox;
    const HANDLE first = CreateMutexA(nullptr, FALSE, "Quenmarid.Test");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    const HANDLE second = CreateMutexA(nullptr, FALSE, "Quenmarid.Test");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The same name in the session's own namespace is the same mutex.
    CloseHandle(CreateMutexA(nullptr, FALSE, "Local\\Quenmarid.Test"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(CreateMutexA(nullptr, FALSE, "Global\\Quenmarid.Test"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(CreateMutexA(nullptr, FALSE, "quenmarid.test")); // names keep their case
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    // Once no handle is left, the name is free again.
    const HANDLE again = CreateMutexA(nullptr, FALSE, "Quenmarid.Test");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
    EXPECT_EQ(win32host::open_handle_count(), 0u);
}

TEST(NamedMutex, OnlyTheOwnerReleases) {
    Win32Sandbox sandbox;
    const HANDLE unowned = CreateMutexA(nullptr, FALSE, "Quenmarid.Unowned");
    EXPECT_FALSE(ReleaseMutex(unowned));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    const HANDLE owned = CreateMutexA(nullptr, TRUE, "Quenmarid.Owned");
    EXPECT_TRUE(ReleaseMutex(owned));
    EXPECT_FALSE(ReleaseMutex(owned));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(NamedMutex, UnnamedMutexesNeverExistBefore) {
    Win32Sandbox sandbox;
    CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

struct BadMutexCase {
    const char* name;
    std::string mutex_name;
    DWORD error;
};

class BadMutexTest : public ::testing::TestWithParam<BadMutexCase> {};

TEST_P(BadMutexTest, CreationFailsWithTheReason) {
    Win32Sandbox sandbox;
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, GetParam().mutex_name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Names, BadMutexTest,
                         ::testing::Values(BadMutexCase{"Backslash", "a\\b", ERROR_INVALID_NAME},
                                           BadMutexCase{"TooLong", std::string(261, 'm'),
                                                        ERROR_FILENAME_EXCED_RANGE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NamedMutex, InvalidHandlesAreRefused) {
    Win32Sandbox sandbox;
    EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(0x1234)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- MessageBoxA ----------------------------------------------------------

TEST(MessageBox, PrintsCaptionAndTextOnStderrByDefault) {
    Win32Sandbox sandbox;
    sandbox.adjust([](auto& s) { s.message_box = nullptr; });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "hMutex is NULL", "Driver Installer", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Driver Installer: hMutex is NULL\n");
}

// ---- Settings -------------------------------------------------------------

struct DriveTextCase {
    const char* text;
    bool ok;
    std::size_t drives;
    const char* error_part;
};

void PrintTo(const DriveTextCase& c, std::ostream* os) {
    *os << c.text;
}

class DriveTextTest : public ::testing::TestWithParam<DriveTextCase> {};

TEST_P(DriveTextTest, ParsesOrSaysWhy) {
    std::vector<win32host::DriveMapping> drives = {{'X', "/x"}};
    std::string error;
    EXPECT_EQ(win32host::parse_drive_mappings(GetParam().text, drives, error), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(drives.size(), GetParam().drives);
    } else {
        EXPECT_NE(error.find(GetParam().error_part), std::string::npos) << error;
        EXPECT_EQ(drives.size(), 1u); // left as it was
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveTextTest,
                         ::testing::Values(DriveTextCase{"C:=/;d:=/srv/card", true, 2, ""},
                                           DriveTextCase{" E = /mnt ; ", true, 1, ""},
                                           DriveTextCase{"CC:=/x", false, 0, "not of the form"},
                                           DriveTextCase{"D:=relative", false, 0,
                                                         "not an absolute path"},
                                           DriveTextCase{"D:=/a;d:=/b", false, 0, "mapped twice"}));

class EnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"XDG_STATE_HOME", "HOME", "TVCARD_DEVICE_STORE", "TVCARD_DRIVES"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EnvironmentTest, StoreLivesUnderTheStateFolder) {
    setenv("XDG_STATE_HOME", "/var/lib/someone", 1);
    setenv("HOME", "/home/someone", 1);
    auto s = win32host::default_win32_settings();
    EXPECT_EQ(s.device_store_dir, "/var/lib/someone/tvcard/devices");
    EXPECT_EQ(s.lock_dir, "/var/lib/someone/tvcard/locks");

    unsetenv("XDG_STATE_HOME");
    s = win32host::default_win32_settings();
    EXPECT_EQ(s.device_store_dir, "/home/someone/.local/state/tvcard/devices");

    setenv("TVCARD_DEVICE_STORE", "/srv/devices", 1);
    setenv("TVCARD_DRIVES", "C:=/;E:=/srv/card", 1);
    s = win32host::default_win32_settings();
    EXPECT_EQ(s.device_store_dir, "/srv/devices");
    ASSERT_EQ(s.drives.size(), 2u);
    EXPECT_EQ(s.drives[1].letter, 'E');
    EXPECT_EQ(s.drives[1].folder, "/srv/card");
}

} // namespace
} // namespace installer_test
