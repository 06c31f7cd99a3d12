// A folder of files for the test that is running, removed when the test
// passes, kept (and named) when it fails, so that a whole suite leaves
// nothing behind but what a failure needs looked at.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tests {

namespace detail {

// The process whose folders these are. A death test's child is the test
// program again, started by the test that waits for it: it inherits the
// variable and files its folder under its parent's, so the parent's clean-up
// takes it too instead of leaving a folder named after a pid that is gone.
constexpr const char* scratch_owner_variable = "TVCARD_TEST_SCRATCH_OWNER";

inline bool is_death_test_child() {
    const char* owner = std::getenv(scratch_owner_variable);
    return owner != nullptr && std::to_string(::getppid()) == owner;
}

inline std::string owner_pid() {
    if (is_death_test_child())
        return std::getenv(scratch_owner_variable);
    const std::string self = std::to_string(::getpid());
    ::setenv(scratch_owner_variable, self.c_str(), 1);
    return self;
}

// Every test program folder made so far, with the program's pid in its name,
// so that runs side by side (two builds, say) never share files.
inline std::filesystem::path scratch_root(const std::string& program) {
    return std::filesystem::path(::testing::TempDir()) / (program + "-" + owner_pid());
}

// "Suite.Name", one folder even for a parameterised test ("Forms/Suite.Name/0").
inline std::string folder_name_of(const ::testing::TestInfo& info) {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

inline std::string running_test_name() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "outside-a-test" : folder_name_of(*info);
}

// Removes the running test's folder under each program folder when the test
// passed or was skipped, and the program folders that are left empty at the end.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
  public:
    // True the first time the running test asks for a folder under `root`.
    bool first_ask(const std::filesystem::path& root, const std::string& test) {
        for (auto& [known, last_test] : roots_)
            if (known == root)
                return std::exchange(last_test, test) != test;
        roots_.emplace_back(root, test);
        return true;
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        const std::string test = folder_name_of(info);
        for (const auto& [root, last_test] : roots_) {
            std::error_code ignored;
            const std::filesystem::path dir = root / test;
            if (!std::filesystem::exists(dir, ignored))
                continue;
            if (info.result()->Failed())
                std::cerr << "files of the failed test kept in " << dir.string() << "\n";
            else
                std::filesystem::remove_all(dir, ignored);
        }
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        for (const auto& [root, last_test] : roots_) {
            std::error_code ignored;
            std::filesystem::remove(root, ignored); // only when empty
        }
    }

  private:
    std::vector<std::pair<std::filesystem::path, std::string>> roots_;
};

inline ScratchCleaner& scratch_cleaner() {
    // Owned by googletest's listener list once appended.
    static ScratchCleaner* cleaner = [] {
        auto* made = new ScratchCleaner;
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *cleaner;
}

} // namespace detail

// The running test's own folder under TempDir()/PROGRAM-PID/, emptied when
// the test first asks for it (a repeated run starts clean), made if missing.
inline std::filesystem::path scratch_directory(const std::string& program) {
    const std::filesystem::path root = detail::scratch_root(program);
    const std::string test = detail::running_test_name();
    std::filesystem::path dir = root / test;
    if (detail::is_death_test_child()) {
        // Beside the waiting parent's files, never over them.
        dir /= "death-test-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        return dir;
    }
    if (detail::scratch_cleaner().first_ask(root, test))
        std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace tests
