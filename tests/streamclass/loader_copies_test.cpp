// Where the loader keeps each load's private copy of an image, and how the
// copies left by a process that never unloaded are cleared: in a folder of
// their own in the temporary folder, swept at a process's first load.
//
// The sweep runs once per process, so each case runs in a child of its own
// (a death test in its thread-safe style re-runs just that case) with
// TMPDIR pointing at a folder of the case's own.
#include "tests/streamclass/class_driver_fixture.h"
#include "tests/support/scratch_directory.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace sctest {
namespace {

namespace fs = std::filesystem;

// The child's verdict: exit 0, or say what is wrong and exit 1.
[[noreturn]] void finish(const std::string& problem) {
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
    std::fflush(stderr);
    std::_Exit(problem.empty() ? 0 : 1);
}

// The pid of a process that has ended (and been waited for).
pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A copy folder as a load of process `pid` leaves it.
fs::path leave_copy(const fs::path& copies, long pid) {
    const fs::path folder = copies / (std::to_string(pid) + "-abc123");
    fs::create_directories(folder);
    std::ofstream(folder / "scfixture.so") << "left behind";
    return folder;
}

fs::path copies_folder_in(const fs::path& temp) {
    return temp / ("tvcard-images-" + std::to_string(::geteuid()));
}

// The folder of the private copy the loaded image runs from.
fs::path copy_folder_of(const ldr::Image& image) {
    Dl_info info{};
    if (dladdr(image.find_symbol("DriverEntry"), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return fs::path(info.dli_fname).parent_path();
}

class LoaderCopiesTest : public ClassDriverTest {
  protected:
    static constexpr const char* kTempVariable = "TVCARD_LOADER_COPIES_TEMP";

    // The child runs the case again up to its death test: it finds the
    // parent's folder in the environment it inherited rather than make one.
    void SetUp() override {
        ClassDriverTest::SetUp();
        const char* given = std::getenv(kTempVariable);
        child_ = given != nullptr;
        root_ = child_ ? fs::path(given) : tests::scratch_directory("streamclass_tests");
    }

    // Runs `body` in a child whose temporary folder is `name` in the case's
    // own folder.
    template <typename Body>
    void in_child(const std::string& name, Body body) {
        const std::string temp = (root_ / name).string();
        if (!child_)
            ::setenv(kTempVariable, root_.c_str(), 1);
        EXPECT_EXIT(
            {
                fs::create_directories(temp);
                ::setenv("TMPDIR", temp.c_str(), 1);
                finish(body(fs::path(temp)));
            },
            ::testing::ExitedWithCode(0), "");
        if (!child_)
            ::unsetenv(kTempVariable);
    }

    bool child_ = false;
    fs::path root_;
};

TEST_F(LoaderCopiesTest, ACopyLivesInTheCopiesFolderUntilItsImageIsUnloaded) {
    in_child("load", [this](const fs::path& temp) -> std::string {
        auto image = load();
        const fs::path folder = copy_folder_of(*image);
        if (folder.parent_path() != copies_folder_in(temp))
            return "the copy is in " + folder.string();
        if (!fs::exists(folder / "scfixture.so"))
            return "no copy in " + folder.string();
        struct stat info {};
        if (::lstat(copies_folder_in(temp).c_str(), &info) != 0 || (info.st_mode & 0077) != 0)
            return "the copies folder is open to others";
        image->unload();
        if (fs::exists(folder))
            return "the copy's folder outlived the unload";
        return "";
    });
}

TEST_F(LoaderCopiesTest, TheFirstLoadRemovesOnlyTheCopiesOfDeadProcesses) {
    in_child("sweep", [this](const fs::path& temp) -> std::string {
        const fs::path copies = copies_folder_in(temp);
        fs::create_directories(copies);
        fs::permissions(copies, fs::perms::owner_all);
        const fs::path of_dead = leave_copy(copies, dead_pid());
        const fs::path of_live = leave_copy(copies, ::getppid());
        // Not a copy's folder: no pid before a dash.
        const fs::path other = copies / "notes";
        fs::create_directories(other);
        // Outside the copies folder nothing is read or removed.
        const fs::path beside = temp / ("tvcard-image-" + std::to_string(dead_pid()) + "-x");
        fs::create_directories(beside);
        auto image = load();
        if (fs::exists(of_dead))
            return "the dead process's copy is still there";
        if (!fs::exists(of_live / "scfixture.so"))
            return "the live process's copy was removed";
        if (!fs::exists(other) || !fs::exists(beside))
            return "a folder that is not a copy was removed";
        return "";
    });
}

TEST_F(LoaderCopiesTest, ACopiesFolderOthersCouldWriteIsNotUsed) {
    // A link planted under the name, and a folder open to everyone: either
    // could give someone else our copies or have the sweep remove theirs.
    for (const bool link : {true, false}) {
        in_child(link ? "link" : "open", [this, link](const fs::path& temp) -> std::string {
            const fs::path elsewhere = temp / "elsewhere";
            fs::create_directories(elsewhere);
            const fs::path of_dead =
                leave_copy(link ? elsewhere : copies_folder_in(temp), dead_pid());
            if (link)
                fs::create_directory_symlink(elsewhere, copies_folder_in(temp));
            else
                fs::permissions(copies_folder_in(temp), fs::perms::all);
            auto image = load();
            const fs::path folder = copy_folder_of(*image);
            if (folder.parent_path() != temp)
                return "the copy is in " + folder.string();
            if (!fs::exists(of_dead))
                return "the sweep went into a folder that is not ours";
            image->unload();
            return fs::exists(folder) ? "the copy's folder outlived the unload" : "";
        });
    }
}

} // namespace
} // namespace sctest
