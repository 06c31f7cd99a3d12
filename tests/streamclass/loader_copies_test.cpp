// Where the loader keeps each load's private copy of an image: in memory,
// named under /proc, or where the system refuses memory files, in a folder
// of their own in the temporary folder, where a process's first load sweeps
// away the copies left by processes that never unloaded.
//
// The sweep runs once per process, so each case runs in a child of its own
// (a death test in its thread-safe style re-runs just that case) with
// TMPDIR pointing at a folder of the case's own.
#include "tests/streamclass/class_driver_fixture.h"
#include "tests/support/scratch_directory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The private copy the loaded image runs from, as the dynamic linker names it.
fs::path copy_of(const ldr::Image& image) {
    Dl_info info{};
    if (dladdr(image.find_symbol("DriverEntry"), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

fs::path copy_folder_of(const ldr::Image& image) {
    return copy_of(image).parent_path();
}

// What the process's descriptor `number` is open on, or empty when closed.
std::string descriptor_target(const std::string& number) {
    std::error_code error;
    const fs::path target = fs::read_symlink("/proc/self/fd/" + number, error);
    return error ? std::string() : target.string();
}

// From here on memfd_create fails as on a system without it, so loads copy
// their images to files. The filter stays with the child that sets it.
bool refuse_memory_files() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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

TEST_F(LoaderCopiesTest, ACopyInMemoryLeavesTheTemporaryFolderAlone) {
    in_child("memory", [this](const fs::path& temp) -> std::string {
        auto image = load();
        const fs::path copy = copy_of(*image);
        const std::string folder = "/proc/" + std::to_string(::getpid()) + "/fd";
        if (copy.parent_path() != folder)
            return "the copy is " + copy.string();
        const std::string number = copy.filename().string();
        if (descriptor_target(number).rfind("/memfd:scfixture.so", 0) != 0)
            return "the copy's descriptor is open on '" + descriptor_target(number) + "'";
        if (!fs::is_empty(temp))
            return "the load wrote into the temporary folder";
        image->unload();
        if (descriptor_target(number).rfind("/memfd:", 0) == 0)
            return "the copy's memory file outlived the unload";
        return "";
    });
}

TEST_F(LoaderCopiesTest, ALoadNeverTakesOverAnImageStillMappedUnderItsCopysName) {
    // Something that holds an unloaded image's mapping keeps its copy's name
    // in the dynamic linker's list. The next load's memory file may get the
    // same number; opened under that name it would run the old image, with
    // its changed variables, instead of a fresh one.
    in_child("mapped", [](const fs::path&) -> std::string {
        auto first = ldr::Image::load("scfixture");
        first->variable<LONG>("DebugLevel") = 7;
        const fs::path copy = copy_of(*first);
        void* held = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (held == nullptr)
            return "could not hold the first image's mapping";
        void* old_entry = first->find_symbol("DriverEntry");
        first->unload();
        first.reset();
        auto second = ldr::Image::load("scfixture");
        if (second->find_symbol("DriverEntry") == old_entry)
            return "the second load runs the first image's mapping";
        if (second->variable<LONG>("DebugLevel") != -1)
            return "the second load starts with DebugLevel " +
                   std::to_string(second->variable<LONG>("DebugLevel"));
        if (copy_of(*second) == copy)
            return "both loads were named " + copy.string();
        return "";
    });
}

TEST_F(LoaderCopiesTest, ACopyLivesInTheCopiesFolderUntilItsImageIsUnloaded) {
    in_child("load", [this](const fs::path& temp) -> std::string {
        if (!refuse_memory_files())
            return "memory files could not be refused";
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

// Whether the copy goes to memory or to a file, what processes left behind
// in the copies folder goes.
TEST_F(LoaderCopiesTest, TheFirstLoadRemovesOnlyTheCopiesOfDeadProcesses) {
    for (const bool files : {true, false}) {
        in_child(files ? "sweep-files" : "sweep-memory",
                 [this, files](const fs::path& temp) -> std::string {
                     if (files && !refuse_memory_files())
                         return "memory files could not be refused";
                     const fs::path copies = copies_folder_in(temp);
                     fs::create_directories(copies);
                     fs::permissions(copies, fs::perms::owner_all);
                     const fs::path of_dead = leave_copy(copies, dead_pid());
                     const fs::path of_live = leave_copy(copies, ::getppid());
                     // Not a copy's folder: no pid before a dash.
                     const fs::path other = copies / "notes";
                     fs::create_directories(other);
                     // Outside the copies folder nothing is read or removed.
                     const fs::path beside =
                         temp / ("tvcard-image-" + std::to_string(dead_pid()) + "-x");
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
}

TEST_F(LoaderCopiesTest, ACopiesFolderOthersCouldWriteIsNotUsed) {
    // A link planted under the name, and a folder open to everyone: either
    // could give someone else our copies or have the sweep remove theirs.
    for (const bool files : {true, false})
        for (const bool link : {true, false}) {
            const std::string name =
                std::string(link ? "link" : "open") + (files ? "-files" : "-memory");
            in_child(name, [this, link, files](const fs::path& temp) -> std::string {
                if (files && !refuse_memory_files())
                    return "memory files could not be refused";
                const fs::path elsewhere = temp / "elsewhere";
                fs::create_directories(elsewhere);
                const fs::path of_dead =
                    leave_copy(link ? elsewhere : copies_folder_in(temp), dead_pid());
                if (link)
                    fs::create_directory_symlink(elsewhere, copies_folder_in(temp));
                else
                    fs::permissions(copies_folder_in(temp), fs::perms::all);
                auto image = load();
                if (!fs::exists(of_dead))
                    return "the sweep went into a folder that is not ours";
                if (!files)
                    return "";
                const fs::path folder = copy_folder_of(*image);
                if (folder.parent_path() != temp)
                    return "the copy is in " + folder.string();
                image->unload();
                return fs::exists(folder) ? "the copy's folder outlived the unload" : "";
            });
        }
}

} // namespace
} // namespace sctest
