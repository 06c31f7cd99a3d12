// Runs the tvcard executable as a user would, and keeps what it said.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TvcardRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs tvcard with `arguments`, `input` on its standard input. The host's own
// device store is hidden from it (TVCARD_DEVICE_STORE names a folder that does
// not exist) unless `environment` sets it.
TvcardRun run_tvcard(const std::vector<std::string>& arguments, const std::string& input = "",
                     const std::vector<std::string>& environment = {});

// Runs any program the same way, in `directory`, with `environment`
// ("NAME=value") added to the test's own.
TvcardRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment);

// A fresh directory for one test's files.
std::filesystem::path test_directory();
std::filesystem::path write_file(const std::string& name, const std::string& contents);
std::string read_file(const std::filesystem::path& path);
