// Saving a .reg file against what a hostile user, a full disk, a kill or a
// second writer does to it: the file is always either the old one or the new
// one, a planted symlink is never written through, a symlinked file keeps its
// link, its mode and its hard links are respected, and a failure says why.
#include "platform/kernel/files/replace_file.h"
#include "platform/kernel/registry/reg_file.h"
#include "platform/kernel/registry/registry_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hk::RegistryKey;
namespace fs = std::filesystem;

constexpr const char* kSavedClassKey =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";

std::shared_ptr<RegistryKey> key_with(std::uint32_t source) {
    auto key = RegistryKey::create_root("0000");
    key->create_subkey("DriverData")->set_dword("LastVideoSource", source);
    return key;
}

std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string text_of(std::uint32_t source) {
    return *hk::format_reg_text(*key_with(source), kSavedClassKey);
}

class RegFileSaving : public ::testing::Test {
  protected:
    RegFileSaving() {
        dir_ = fs::temp_directory_path() /
               ("reg_save_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "tuner.reg";
        EXPECT_TRUE(hk::save_reg_file(file_, *key_with(1), kSavedClassKey).ok());
    }
    ~RegFileSaving() override {
        hostfiles::set_replace_step_hook({});
        fs::remove_all(dir_);
    }
    std::size_t entries() const { return std::distance(fs::directory_iterator(dir_), {}); }

    fs::path dir_;
    fs::path file_;
};

// Every point before and after each system call of a save.
const char* const kSteps[] = {
    "before open",   "after open",   "before write",        "after write",       "before fchmod",
    "after fchmod",  "before fsync", "after fsync",         "before close",      "after close",
    "before rename", "after rename", "before fsync-folder", "after fsync-folder"};

TEST_F(RegFileSaving, AKillAtAnyStepLeavesTheOldFileOrTheNewWhole) {
    const std::string old_text = text_of(1);
    const std::string new_text = text_of(2);
    for (const char* at : kSteps) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(hk::save_reg_file(file_, *key_with(1), kSavedClassKey).ok());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            hostfiles::set_replace_step_hook([at](std::string_view step) {
                if (step == at)
                    ::_exit(9);
                return 0;
            });
            hk::save_reg_file(file_, *key_with(2), kSavedClassKey);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 9) << "the kill point was reached";
        const std::string now = contents_of(file_);
        const bool renamed = std::string_view(at) == "after rename" ||
                             std::string_view(at).find("fsync-folder") != std::string_view::npos;
        EXPECT_EQ(now, renamed ? new_text : old_text);
        // What a kill leaves beside the file is a dot-file, never the target half-written.
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path() != file_)
                fs::remove(entry.path());
    }
}

TEST_F(RegFileSaving, AFailureAtAnyStepKeepsTheFileLeavesNothingAndSaysWhy) {
    const std::string old_text = text_of(1);
    for (const char* at : kSteps) {
        if (std::string_view(at).rfind("before ", 0) != 0 ||
            std::string_view(at).find("fsync-folder") != std::string_view::npos)
            continue;
        SCOPED_TRACE(at);
        hostfiles::set_replace_step_hook(
            [at](std::string_view step) { return step == at ? ENOSPC : 0; });
        const auto saved = hk::save_reg_file(file_, *key_with(2), kSavedClassKey);
        hostfiles::set_replace_step_hook({});
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.error().to_string().find("No space left on device"), std::string::npos)
            << saved.error().to_string();
        EXPECT_EQ(saved.error().to_string().find("Success"), std::string::npos);
        EXPECT_EQ(contents_of(file_), old_text);
        EXPECT_EQ(entries(), 1u) << "the temporary file is removed";
    }
}

TEST_F(RegFileSaving, ASymlinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "precious";
    for (const char* name : {"tuner.reg.tmp", ".tuner.reg.tmp"})
        fs::create_symlink(victim, dir_ / name);
    ASSERT_TRUE(hk::save_reg_file(file_, *key_with(2), kSavedClassKey).ok());
    EXPECT_EQ(contents_of(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(file_));
    EXPECT_EQ(contents_of(file_), text_of(2));
}

TEST_F(RegFileSaving, ASymlinkedFileIsSavedIntoTheFileItNames) {
    const fs::path real = dir_ / "real.reg";
    fs::rename(file_, real);
    fs::create_symlink("real.reg", file_);
    ASSERT_TRUE(hk::save_reg_file(file_, *key_with(2), kSavedClassKey).ok());
    EXPECT_TRUE(fs::is_symlink(file_)) << "the link stays a link";
    EXPECT_EQ(contents_of(real), text_of(2));
}

TEST_F(RegFileSaving, TheModeOfTheFileIsKept) {
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(hk::save_reg_file(file_, *key_with(2), kSavedClassKey).ok());
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(RegFileSaving, RefusalsSayWhyAndLeaveTheFileAsItWas) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* reason;
    } cases[] = {
        {"read-only",
         [](const fs::path& f) {
             fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
         },
         "is read-only; not replaced (make it writable first)"},
        {"hard-linked", [this](const fs::path& f) { fs::create_hard_link(f, dir_ / "other.reg"); },
         "has 2 hard links, which a replacement would part; not replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(hk::save_reg_file(file_, *key_with(1), kSavedClassKey).ok());
        c.prepare(file_);
        const auto saved = hk::save_reg_file(file_, *key_with(2), kSavedClassKey);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().to_string(), file_.string() + " " + c.reason);
        EXPECT_EQ(contents_of(file_), text_of(1));
    }
}

TEST_F(RegFileSaving, TwoWritersAtOnceBothSucceedAndOneWins) {
    for (int round = 0; round < 40; ++round) {
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = ::fork();
            ASSERT_GE(children[i], 0);
            if (children[i] == 0)
                ::_exit(hk::save_reg_file(file_, *key_with(10 + i), kSavedClassKey).ok() ? 0 : 1);
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const std::string now = contents_of(file_);
        EXPECT_TRUE(now == text_of(10) || now == text_of(11)) << "round " << round;
        ASSERT_EQ(entries(), 1u) << "round " << round;
    }
}

} // namespace
