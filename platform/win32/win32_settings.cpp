#include "platform/win32/win32_settings.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

namespace win32host {
namespace {

std::mutex settings_lock;
std::optional<Win32Settings> current_settings;

std::filesystem::path environment_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    return std::filesystem::path(value);
}

std::filesystem::path default_state_dir() {
    std::filesystem::path base = environment_path("XDG_STATE_HOME");
    if (base.empty() || !base.is_absolute()) {
        const std::filesystem::path home = environment_path("HOME");
        base = home.empty() ? std::filesystem::temp_directory_path() / ".local" / "state"
                            : home / ".local" / "state";
    }
    return base / "tvcard";
}

std::vector<DriveMapping> default_drives() {
    std::vector<DriveMapping> drives;
    const char* text = std::getenv("TVCARD_DRIVES");
    if (text != nullptr && *text != '\0') {
        std::string error;
        if (parse_drive_mappings(text, drives, error)) {
            return drives;
        }
        std::cerr << "TVCARD_DRIVES ignored: " << error << "\n";
        drives.clear();
    }
    drives.push_back({'C', std::filesystem::path("/")});
    return drives;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool parse_drive_mappings(std::string_view text, std::vector<DriveMapping>& drives,
                          std::string& error) {
    std::vector<DriveMapping> parsed;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view entry = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (entry.empty()) {
            continue;
        }
        // "D:=/folder" or "D=/folder"
        const std::size_t equals = entry.find('=');
        std::string_view drive = equals == std::string_view::npos ? entry : entry.substr(0, equals);
        drive = trim(drive);
        if (!drive.empty() && drive.back() == ':') {
            drive.remove_suffix(1);
        }
        if (equals == std::string_view::npos || drive.size() != 1 ||
            !std::isalpha(static_cast<unsigned char>(drive.front()))) {
            error = "drive mapping \"" + std::string(entry) + "\" is not of the form D:=/folder";
            return false;
        }
        const std::filesystem::path folder(std::string(trim(entry.substr(equals + 1))));
        if (!folder.is_absolute()) {
            error = "drive " + std::string(drive) + ": folder \"" + folder.string() +
                    "\" is not an absolute path";
            return false;
        }
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        for (const DriveMapping& known : parsed) {
            if (known.letter == letter) {
                error = std::string("drive ") + letter + ": is mapped twice";
                return false;
            }
        }
        parsed.push_back({letter, folder.lexically_normal()});
    }
    drives = std::move(parsed);
    return true;
}

Win32Settings default_win32_settings() {
    Win32Settings settings;
    settings.state_dir = default_state_dir();
    settings.lock_dir = settings.state_dir / "locks";
    const std::filesystem::path store = environment_path("TVCARD_DEVICE_STORE");
    settings.device_store_dir = store.empty() ? settings.state_dir / "devices" : store;
    settings.drives = default_drives();
    return settings;
}

Win32Settings win32_settings() {
    std::lock_guard guard(settings_lock);
    if (!current_settings) {
        current_settings = default_win32_settings();
    }
    return *current_settings;
}

void set_win32_settings(Win32Settings settings) {
    std::lock_guard guard(settings_lock);
    current_settings = std::move(settings);
}

void reset_win32_settings() {
    std::lock_guard guard(settings_lock);
    current_settings.reset();
}

void record_call(const std::string& call) {
    std::function<void(const std::string&)> recorder;
    {
        std::lock_guard guard(settings_lock);
        if (current_settings) {
            recorder = current_settings->call_recorder;
        }
    }
    if (recorder) {
        recorder(call);
    }
}

} // namespace win32host
