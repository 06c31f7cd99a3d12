#include "platform/win32/path_mapping.h"

#include <cctype>
#include <system_error>

namespace win32host {
namespace {

std::vector<std::string> host_parts(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path.lexically_normal()) {
        const std::string text = part.string();
        if (!text.empty() && text != "/") {
            parts.push_back(text);
        }
    }
    return parts;
}

std::filesystem::path resolved_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
    return ec ? folder.lexically_normal() : resolved;
}

bool starts_with_parts(const std::vector<std::string>& whole,
                       const std::vector<std::string>& head) {
    if (head.size() > whole.size()) {
        return false;
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (whole[i] != head[i]) {
            return false;
        }
    }
    return true;
}

const DriveMapping* find_drive(char letter, const std::vector<DriveMapping>& drives) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const DriveMapping& drive : drives) {
        if (drive.letter == upper) {
            return &drive;
        }
    }
    return nullptr;
}

bool same_without_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool valid_component(std::string_view part) {
    for (const char c : part) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
            c == '*') {
            return false;
        }
    }
    return true;
}

// The drive and the parts below its root of the host's current directory.
bool current_location(const std::vector<DriveMapping>& drives, const DriveMapping*& drive,
                      std::vector<std::string>& parts) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::string windows;
    if (ec || !host_to_windows_path(cwd, drives, windows)) {
        return false;
    }
    drive = find_drive(windows[0], drives);
    parts.clear();
    std::string part;
    for (std::size_t i = 3; i <= windows.size(); ++i) {
        if (i == windows.size() || windows[i] == '\\') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += windows[i];
        }
    }
    return drive != nullptr;
}

} // namespace

bool host_to_windows_path(const std::filesystem::path& host,
                          const std::vector<DriveMapping>& drives, std::string& windows) {
    if (!host.is_absolute()) {
        return false;
    }
    const std::vector<std::string> parts = host_parts(host);
    const DriveMapping* best = nullptr;
    std::size_t best_depth = 0;
    for (const DriveMapping& drive : drives) {
        const std::vector<std::string> root = host_parts(resolved_folder(drive.folder));
        const std::vector<std::string> plain = host_parts(drive.folder);
        for (const auto* candidate : {&root, &plain}) {
            if (starts_with_parts(parts, *candidate) &&
                (best == nullptr || candidate->size() > best_depth)) {
                best = &drive;
                best_depth = candidate->size();
            }
        }
    }
    if (best == nullptr) {
        return false;
    }
    windows = std::string(1, best->letter) + ":\\";
    for (std::size_t i = best_depth; i < parts.size(); ++i) {
        if (i > best_depth) {
            windows += '\\';
        }
        windows += parts[i];
    }
    return true;
}

bool windows_to_host_path(std::string_view windows, const std::vector<DriveMapping>& drives,
                          std::filesystem::path& host, DWORD& error) {
    const DriveMapping* drive = nullptr;
    std::vector<std::string> parts;
    std::string_view rest = windows;
    if (windows.size() >= 2 && windows[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(windows[0]))) {
        drive = find_drive(windows[0], drives);
        if (drive == nullptr) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        if (windows.size() > 2 && !is_separator(windows[2])) {
            error = ERROR_INVALID_NAME; // drive-relative paths are not served
            return false;
        }
        rest = windows.substr(2);
    } else if (windows.size() >= 2 && is_separator(windows[0]) && is_separator(windows[1])) {
        error = ERROR_PATH_NOT_FOUND; // no network shares on this machine
        return false;
    } else {
        if (!current_location(drives, drive, parts)) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        if (!windows.empty() && is_separator(windows[0])) {
            parts.clear();
        }
    }
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        const std::string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        if (!valid_component(part)) {
            error = ERROR_INVALID_NAME;
            return false;
        }
        parts.emplace_back(part);
    }
    host = resolve_without_case(drive->folder, parts);
    return true;
}

std::filesystem::path resolve_without_case(const std::filesystem::path& folder,
                                           const std::vector<std::string>& parts) {
    std::filesystem::path path = folder;
    for (const std::string& part : parts) {
        std::error_code ec;
        std::filesystem::path next = path / part;
        if (!std::filesystem::exists(next, ec)) {
            for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
                 it.increment(ec)) {
                if (same_without_case(it->path().filename().string(), part)) {
                    next = it->path();
                    break;
                }
            }
        }
        path = next;
    }
    return path;
}

} // namespace win32host
