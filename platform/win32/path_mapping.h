// Windows paths on the host: a drive letter names a host folder (the settings'
// drive mappings), and the parts below it are the host folder's parts.
// "D:\cards\tv" is <folder of D:>/cards/tv; the folder itself is "D:\".
#pragma once

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_settings.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win32host {

// The Windows form of an absolute host path, through the drive whose folder
// holds it most closely. False when no drive holds it.
bool host_to_windows_path(const std::filesystem::path& host,
                          const std::vector<DriveMapping>& drives, std::string& windows);

// The host path of a Windows path: "X:\..." through the drive mappings, "\..."
// on the current directory's drive, anything else relative to the current
// directory. "." and ".." are resolved (never above a drive's root), repeated
// separators count once. Each part takes the host's spelling when the host has
// it in another case only, as names on the platform's file systems ignore case. False with a Win32
// error code when the path names no mapped drive or holds a character no Windows file name may
// hold.
bool windows_to_host_path(std::string_view windows, const std::vector<DriveMapping>& drives,
                          std::filesystem::path& host, DWORD& error);

// A path below the folder, its parts matched without case when the exact
// spelling is absent; parts that match nothing are kept as given.
std::filesystem::path resolve_without_case(const std::filesystem::path& folder,
                                           const std::vector<std::string>& parts);

} // namespace win32host
