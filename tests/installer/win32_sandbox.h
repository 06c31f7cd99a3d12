// A private little Windows machine for one test: a temporary folder that is
// drive D:, its own device store and mutex locks, the calls the program makes
// and the message boxes it shows. Leaves the process as it found it.
#pragma once

#include "platform/win32/device_store.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace installer_test {

inline const std::vector<std::string> kAllInfs = {"sedrin.inf", "plimtor.inf", "vandik.inf"};
inline const std::vector<std::string> kAllDriverFiles = {"sedrin.sys", "plimtor.sys", "vandik.sys"};

inline const char* kVideoId = "PCI\\VEN_109E&DEV_036E&SUBSYS_4C7B0A13";
inline const char* kAudioId = "PCI\\VEN_109E&DEV_0878&SUBSYS_4C7B0A13";
inline const char* kTunerId = "STREAM\\plimtor.philips";
inline const char* kCrossbarId = "STREAM\\vandik.boardmux";

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class Win32Sandbox {
  public:
    Win32Sandbox() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "win32-sandbox-XXXXXX").string();
        root_ = std::filesystem::path(mkdtemp(pattern.data()));
        drive_d = root_ / "d";
        store = root_ / "store";
        std::filesystem::create_directories(drive_d);
        saved_cwd_ = std::filesystem::current_path();
        win32host::Win32Settings s = win32host::default_win32_settings();
        s.state_dir = root_ / "state";
        s.lock_dir = root_ / "locks";
        s.device_store_dir = store;
        s.drives = {{'C', std::filesystem::path("/")}, {'D', drive_d}};
        s.message_box = [this](std::string_view text, std::string_view caption) {
            std::lock_guard guard(lock_);
            messages.emplace_back(std::string(text), std::string(caption));
        };
        s.call_recorder = [this](const std::string& call) {
            std::lock_guard guard(lock_);
            calls.push_back(call);
        };
        win32host::set_win32_settings(std::move(s));
    }

    ~Win32Sandbox() {
        win32host::close_all_handles(); // as the end of the process would
        win32host::reset_win32_settings();
        std::filesystem::current_path(saved_cwd_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    Win32Sandbox(const Win32Sandbox&) = delete;
    Win32Sandbox& operator=(const Win32Sandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Changes a setting of the sandbox's machine.
    template <class F>
    void adjust(F change) {
        win32host::Win32Settings s = win32host::win32_settings();
        change(s);
        win32host::set_win32_settings(std::move(s));
    }

    // A folder holding the given INF files (the project's own) and driver files.
    std::filesystem::path make_media(const std::filesystem::path& folder,
                                     const std::vector<std::string>& infs = kAllInfs,
                                     const std::vector<std::string>& files = kAllDriverFiles) {
        std::filesystem::create_directories(folder);
        for (const std::string& inf : infs) {
            std::filesystem::copy_file(project_inf(inf), folder / inf,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        for (const std::string& file : files) {
            write_text(folder / file, "driver image " + file + "\n");
        }
        return folder;
    }

    static std::filesystem::path project_inf(const std::string& name) {
        return std::filesystem::path(TVCARD_SOURCE_DIR) / "inf" / name;
    }

    void enter(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }

    std::vector<win32host::InstalledDevice> devices() const {
        auto result = win32host::read_device_store(store);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : std::vector<win32host::InstalledDevice>{};
    }

    std::vector<std::string> installed_ids() const {
        std::vector<std::string> ids;
        for (const auto& device : devices()) {
            ids.push_back(device.hardware_id);
        }
        return ids;
    }

    std::vector<std::string> recorded_calls() {
        std::lock_guard guard(lock_);
        return calls;
    }

    void clear_calls() {
        std::lock_guard guard(lock_);
        calls.clear();
    }

    std::filesystem::path drive_d;
    std::filesystem::path store;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> messages;

  private:
    std::filesystem::path root_;
    std::filesystem::path saved_cwd_;
    std::mutex lock_;
};

// The call lines a run makes, as the stand-ins record them.
inline std::string find_call(const std::string& path) {
    return "FindFirstFileA(\"" + path + "\")";
}
inline std::string install_call(const std::string& id, const std::string& path) {
    return "UpdateDriverForPlugAndPlayDevicesA(\"" + id + "\", \"" + path + "\", 0x1)";
}

} // namespace installer_test
