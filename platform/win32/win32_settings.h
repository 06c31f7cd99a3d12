// Settings of the user-mode stand-ins: where the machine's state lives, how
// Windows drive letters map to host folders, and where messages and calls go.
//
// Defaults come from the environment:
//   XDG_STATE_HOME (or ~/.local/state)  the state directory is <it>/tvcard
//   TVCARD_DEVICE_STORE                 the device store folder (default <state>/devices)
//   TVCARD_DRIVES                       drive mappings, e.g. "C:=/;D:=/srv/card"
//                                       (default: C: is the host's root folder)
// A test or a tool replaces them with set_win32_settings().
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win32host {

struct DriveMapping {
    char letter = 'C';            // upper case
    std::filesystem::path folder; // absolute host folder that is the drive's root
};

struct Win32Settings {
    std::filesystem::path state_dir;        // <XDG_STATE_HOME>/tvcard
    std::filesystem::path lock_dir;         // where named mutexes keep their lock files
    std::filesystem::path device_store_dir; // the Plug and Play installer's device store
    std::vector<DriveMapping> drives;
    // The processor architecture the Plug and Play installer serves, as INF
    // decorations name it ("amd64", "x86", "arm64").
    std::string architecture = "amd64";
    // Where MessageBoxA shows its text; empty: "<caption>: <text>" on stderr.
    std::function<void(std::string_view text, std::string_view caption)> message_box;
    // Receives one line per call made to the stand-ins (name and arguments), so
    // that a test can see which calls a program made and in what order.
    std::function<void(const std::string& call)> call_recorder;
};

// The settings as the environment gives them.
Win32Settings default_win32_settings();
// A copy of the settings in force.
Win32Settings win32_settings();
void set_win32_settings(Win32Settings settings);
// Back to default_win32_settings().
void reset_win32_settings();

// Parses a TVCARD_DRIVES text; false (with a reason) when it is malformed.
bool parse_drive_mappings(std::string_view text, std::vector<DriveMapping>& drives,
                          std::string& error);

// Passes one call line to the recorder, if any.
void record_call(const std::string& call);

} // namespace win32host
