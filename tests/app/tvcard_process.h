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

// Runs tvcard with `arguments`, `input` on its standard input.
TvcardRun run_tvcard(const std::vector<std::string>& arguments, const std::string& input = "");

// A fresh directory for one test's files.
std::filesystem::path test_directory();
std::filesystem::path write_file(const std::string& name, const std::string& contents);
std::string read_file(const std::filesystem::path& path);
