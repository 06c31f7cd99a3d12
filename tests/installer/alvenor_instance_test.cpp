// The program's entry: one copy at a time, the message for a failed mutex,
// and exit code 0 whatever happens.
#include "installer/install_drivers.h"
#include "tests/installer/win32_sandbox.h"

namespace installer_test {
namespace {

int run_program() {
    CHAR command_line[] = "";
    return WinMain(nullptr, nullptr, command_line, 10);
}

class ProgramEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        media_ = sandbox_.drive_d / "cards";
        sandbox_.enter(media_.parent_path());
    }
    Win32Sandbox sandbox_;
    std::filesystem::path media_;
};

TEST_F(ProgramEntryTest, InstallsEverythingAndExitsWithZero) {
    sandbox_.enter(sandbox_.make_media(media_));
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(sandbox_.installed_ids(),
              (std::vector<std::string>{kVideoId, kAudioId, kTunerId, kCrossbarId}));
    EXPECT_TRUE(sandbox_.messages.empty());
    EXPECT_EQ(sandbox_.recorded_calls().front(),
              "CreateMutexA(\"QuenmaridDriverInstaller\", FALSE)");
}

TEST_F(ProgramEntryTest, ExitsWithZeroWhenTheInstallFails) {
    sandbox_.enter(sandbox_.make_media(media_, {"sedrin.inf"}, {})); // no driver files
    EXPECT_EQ(InstallDrivers(), INSTALL_FAILED);
    EXPECT_EQ(run_program(), 0);
    EXPECT_TRUE(sandbox_.installed_ids().empty());
}

TEST_F(ProgramEntryTest, SecondCopyInstallsNothing) {
    sandbox_.enter(sandbox_.make_media(media_));
    // The first copy, still running, holds the name.
    const HANDLE first = CreateMutexA(nullptr, FALSE, "QuenmaridDriverInstaller");
    ASSERT_NE(first, nullptr);
    sandbox_.clear_calls();

    EXPECT_EQ(run_program(), 0);
    EXPECT_TRUE(sandbox_.installed_ids().empty());
    EXPECT_EQ(sandbox_.recorded_calls(),
              (std::vector<std::string>{"CreateMutexA(\"QuenmaridDriverInstaller\", FALSE)",
                                        "ReleaseMutex(mutex \"QuenmaridDriverInstaller\")"}));
}

TEST_F(ProgramEntryTest, KeepsTheNameWhileItRuns) {
    sandbox_.enter(sandbox_.make_media(media_));
    EXPECT_EQ(run_program(), 0);
    // The handle stays open until the process ends: a copy started now waits its turn.
    const HANDLE probe = CreateMutexA(nullptr, FALSE, "QuenmaridDriverInstaller");
    EXPECT_NE(probe, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST_F(ProgramEntryTest, FailedMutexShowsMessageAndStillInstalls) {
    sandbox_.enter(sandbox_.make_media(media_));
    // The lock folder cannot be made: a plain file stands in its way.
    write_text(sandbox_.root() / "blocked", "not a folder");
    sandbox_.adjust([&](auto& s) { s.lock_dir = sandbox_.root() / "blocked" / "locks"; });

    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(sandbox_.messages, (std::vector<std::pair<std::string, std::string>>{
                                     {"hMutex is NULL", "Driver Installer"}}));
    EXPECT_EQ(sandbox_.installed_ids(),
              (std::vector<std::string>{kVideoId, kAudioId, kTunerId, kCrossbarId}));
}

} // namespace
} // namespace installer_test
