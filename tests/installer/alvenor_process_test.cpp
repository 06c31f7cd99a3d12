// alvenor as a program of its own: run as a separate process, with the state
// folder and drives given by the environment, as a user would start it.
#include "tests/installer/win32_sandbox.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace installer_test {
namespace {

class AlvenorProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state_home_ = sandbox_.root() / "xdg-state";
        media_ = sandbox_.make_media(sandbox_.drive_d / "cards");
        // This process shares the machine's names with the child: the same lock
        // folder as the child's default under its state folder.
        sandbox_.adjust([&](auto& s) { s.lock_dir = state_home_ / "tvcard" / "locks"; });
    }

    // Runs alvenor in the media folder; its exit code.
    int run_alvenor() {
        std::vector<std::string> env = {"XDG_STATE_HOME=" + state_home_.string(),
                                        "TVCARD_DRIVES=C:=/;D:=" + sandbox_.drive_d.string(),
                                        "HOME=" + sandbox_.root().string()};
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = ALVENOR_PATH;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, media_.c_str());
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program << ": " << spawned;
            return -1;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> installed_in_default_store() {
        auto devices = win32host::read_device_store(state_home_ / "tvcard" / "devices");
        EXPECT_TRUE(devices.ok());
        std::vector<std::string> ids;
        for (const auto& device : devices.value()) {
            ids.push_back(device.hardware_id);
        }
        return ids;
    }

    Win32Sandbox sandbox_;
    std::filesystem::path state_home_;
    std::filesystem::path media_;
};

TEST_F(AlvenorProcessTest, InstallsIntoTheStoreUnderTheStateFolder) {
    EXPECT_EQ(run_alvenor(), 0);
    EXPECT_EQ(installed_in_default_store(),
              (std::vector<std::string>{kVideoId, kAudioId, kTunerId, kCrossbarId}));
    const auto devices = win32host::read_device_store(state_home_ / "tvcard" / "devices");
    ASSERT_TRUE(devices.ok());
    EXPECT_EQ(devices.value()[2].inf_path, "D:\\cards\\plimtor.inf");
}

TEST_F(AlvenorProcessTest, SecondCopyWhileTheFirstRunsInstallsNothing) {
    const HANDLE first = CreateMutexA(nullptr, FALSE, "QuenmaridDriverInstaller");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);

    EXPECT_EQ(run_alvenor(), 0);
    EXPECT_TRUE(installed_in_default_store().empty());

    CloseHandle(first); // the first copy ends; the next one runs
    EXPECT_EQ(run_alvenor(), 0);
    EXPECT_EQ(installed_in_default_store().size(), 4u);
}

TEST_F(AlvenorProcessTest, NameHeldByAnotherProcessExistsHereUntilItEnds) {
    int to_parent[2], to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const HANDLE held = CreateMutexA(nullptr, FALSE, "QuenmaridDriverInstaller");
        const char ready = held != nullptr && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
        (void)!write(to_parent[1], &ready, 1);
        char done;
        (void)!read(to_child[0], &done, 1); // hold the name until told to end
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(to_parent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');

    const HANDLE here = CreateMutexA(nullptr, FALSE, "QuenmaridDriverInstaller");
    EXPECT_NE(here, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(here);

    const char done = 'x';
    ASSERT_EQ(write(to_child[1], &done, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) {
        close(fd);
    }

    const HANDLE after = CreateMutexA(nullptr, FALSE, "QuenmaridDriverInstaller");
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

} // namespace
} // namespace installer_test
