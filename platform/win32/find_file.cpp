// File search: FindFirstFileA / FindNextFileA / FindClose over host folders.
// Names compare without regard to case, as on the platform's file systems; an
// exact spelling is preferred when the host has several. The last part of the
// path may hold the wildcards * and ?.
#include "platform/win32/handle_table.h"
#include "platform/win32/path_mapping.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

namespace win32host::detail {
namespace {

struct FileSearch : HandleObject {
    FileSearch() : HandleObject(HandleKind::FileSearch) {}
    std::filesystem::path folder;
    std::vector<std::string> names; // matches still to report, in order
    std::size_t next = 0;
    std::mutex lock;
};

char fold(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equal_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

// * matches any run, ? any one character; no case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool has_wildcards(std::string_view pattern) {
    return pattern.find_first_of("*?") != std::string_view::npos;
}

std::vector<std::string> matching_names(const std::filesystem::path& folder,
                                        std::string_view pattern) {
    std::vector<std::string> names;
    const bool wild = has_wildcards(pattern);
    const std::string_view effective = pattern == "*.*" ? std::string_view("*") : pattern;
    std::error_code ec;
    if (!wild && std::filesystem::exists(folder / std::string(pattern), ec)) {
        names.emplace_back(pattern); // the exact spelling first
        return names;
    }
    std::vector<std::string> found;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (wild ? wildcard_match(effective, name) : equal_folded(pattern, name)) {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    if (!wild && found.size() > 1) {
        found.resize(1);
    }
    names.insert(names.end(), found.begin(), found.end());
    return names;
}

FILETIME file_time(const struct timespec& when) {
    // 100-ns intervals between 1601-01-01 and 1970-01-01.
    constexpr unsigned long long kEpochOffset = 116444736000000000ULL;
    const unsigned long long ticks = kEpochOffset +
                                     static_cast<unsigned long long>(when.tv_sec) * 10000000ULL +
                                     static_cast<unsigned long long>(when.tv_nsec) / 100ULL;
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFULL);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

bool fill_find_data(const std::filesystem::path& folder, const std::string& name,
                    WIN32_FIND_DATAA& data) {
    if (name.size() >= MAX_PATH) {
        return false; // no ANSI find record can carry it
    }
    struct stat info {};
    if (::stat((folder / name).c_str(), &info) != 0) {
        return false;
    }
    std::memset(&data, 0, sizeof data);
    if (S_ISDIR(info.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
        const unsigned long long size = static_cast<unsigned long long>(info.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFULL);
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    }
    data.ftCreationTime = file_time(info.st_ctim);
    data.ftLastAccessTime = file_time(info.st_atim);
    data.ftLastWriteTime = file_time(info.st_mtim);
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
    return true;
}

// Reports the next match that can still be read; false when none is left.
bool report_next(FileSearch& search, WIN32_FIND_DATAA& data) {
    while (search.next < search.names.size()) {
        if (fill_find_data(search.folder, search.names[search.next++], data)) {
            return true;
        }
    }
    return false;
}

} // namespace
} // namespace win32host::detail

using namespace win32host::detail;

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    win32host::record_call(std::string("FindFirstFileA(\"") +
                           (lpFileName == nullptr ? "" : lpFileName) + "\")");
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string_view path(lpFileName);
    const std::size_t cut = path.find_last_of("\\/");
    const std::string_view folder_part =
        cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
    const std::string_view pattern = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') {
        SetLastError(ERROR_INVALID_NAME); // drive-relative names are not served
        return INVALID_HANDLE_VALUE;
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<FileSearch>();
    DWORD error = ERROR_SUCCESS;
    if (!win32host::windows_to_host_path(folder_part, win32host::win32_settings().drives,
                                         search->folder, error)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(search->folder, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    search->names = matching_names(search->folder, pattern);
    if (!report_next(*search, *lpFindFileData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return insert_handle(search);
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    const auto object = lookup_handle(hFindFile, HandleKind::FileSearch);
    if (object == nullptr || lpFindFileData == nullptr) {
        SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& search = static_cast<FileSearch&>(*object);
    std::lock_guard guard(search.lock);
    if (!report_next(search, *lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
    if (remove_handle(hFindFile, HandleKind::FileSearch) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
