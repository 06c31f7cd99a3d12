// A machine booted on the built-in card (or with the options a test sets
// before boot()), shut down at the end of the test; the shutdown must be clean.
#pragma once

#include "app/machine/machine.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class MachineTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (machine_) {
            machine::ShutdownReport report = machine_->shutdown();
            EXPECT_TRUE(report.clean()) << (report.problems.empty() ? "" : report.problems[0]);
            machine_.reset();
        }
    }

    void boot() { machine_ = std::make_unique<machine::Machine>(options_); }

    // A file in the test's own temporary directory.
    std::filesystem::path temp_file(const std::string& name, const std::string& contents) {
        std::filesystem::path path = tests::scratch_directory("app_tests") / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    machine::MachineOptions options_;
    std::unique_ptr<machine::Machine> machine_;
};

// The tuner's settings as a .reg file, with every value the driver reads.
inline std::string tuner_reg_file(unsigned tuner_type, unsigned input = 0) {
    const std::string key = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                            "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";
    char values[256];
    std::snprintf(values, sizeof values,
                  "\"TunerType\"=dword:%08x\n\"TunerBrand\"=dword:00000006\n"
                  "\"TunerI2CAddress\"=dword:000000c2\n\"TunerInput\"=dword:%08x\n"
                  "\"TunerMode\"=dword:00000001\n",
                  tuner_type, input);
    return "Windows Registry Editor Version 5.00\n\n; the card's tuner\n[" + key +
           "]\n\"NTMPDriver\"=\"plimtor.sys\"\n\n[" + key + "\\DriverData]\n" + values;
}
