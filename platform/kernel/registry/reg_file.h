// .reg files in the "Windows Registry Editor Version 5.00" format, so that a
// device's settings can be edited with any text editor and moved to and from
// the platform's own registry editor.
//
// How a driver key maps to a file: the file holds the driver key under its full
// registry path, e.g.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000]
//   "DriverDesc"="..."
//
//   [HKEY_LOCAL_MACHINE\SYSTEM\...\0000\DriverData]
//   "TunerType"=dword:00000005
//
// On reading, the shortest key path in the file (fewest levels) is the driver
// key and every other section must lie at or below it; the tree returned is the
// driver key, named after the path's last level. Sections are applied in file
// order the way the registry editor imports them: later values replace earlier
// ones, "Name"=- deletes a value, [-path] deletes a key below the driver key.
//
// Accepted: a UTF-8 file (with or without a byte order mark) or a UTF-16LE file
// with its byte order mark; CRLF or LF line ends; ';' comment lines; blank lines;
// hex lines continued with a trailing backslash. Value forms: "text" (with the
// escapes \\ and \"), dword:XXXXXXXX, hex:, and hex(N): for any type number N
// (hex(2) expand string, hex(7) multi-string, hex(b) qword ...); @ names the
// default value.
//
// A malformed file gives a RegError naming the line where the faulty entry
// starts; nothing of it is applied. Written files read back to the same tree.
#pragma once

#include "platform/kernel/registry/registry_tree.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>
#include <variant>

namespace hk {

inline constexpr std::string_view kRegFileHeader = "Windows Registry Editor Version 5.00";
// Larger inputs are refused before they are read.
inline constexpr std::size_t kMaxRegFileBytes = 64u << 20;

struct RegError {
    std::size_t line = 0; // 1-based; 0 when the error is not tied to a line
    std::string message;
    std::string file{}; // set by the calls that read or write a file
    // "<file>:7: <message>", "line 7: <message>" without a file, and without the
    // line part when line is 0.
    std::string to_string() const;
};

// A value or a RegError.
template <class T>
class RegResult {
  public:
    RegResult(T value) : state_(std::move(value)) {}
    RegResult(RegError error) : state_(std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const RegError& error() const { return std::get<1>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

  private:
    std::variant<T, RegError> state_;
};

template <>
class RegResult<void> {
  public:
    RegResult() = default;
    RegResult(RegError error) : error_(std::move(error)), ok_(false) {}
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const RegError& error() const { return error_; }

  private:
    RegError error_;
    bool ok_ = true;
};

struct RegFileContents {
    std::shared_ptr<RegistryKey> key; // the driver key
    std::string key_path;             // its full path as the file gives it
};

// A run of ';' comment lines of a file as read, and what it stood before: a
// key's section (value unset), a value of that key, or, with key_path empty,
// the end of the file.
struct RegComment {
    std::string key_path;
    std::optional<std::string> value;
    std::vector<std::string> lines; // each with its ';', without its line end
};

struct RegFileFormat {
    bool utf16 = false; // UTF-16LE with byte order mark, as the registry editor writes
    bool crlf = true;   // CRLF line ends (the platform's); LF otherwise
    // Written again before the key or value they stood before (keys and value
    // names compared without case); those whose key or value is gone are dropped.
    std::vector<RegComment> comments = {};
};

// The comments of a file's bytes, for writing it back in the form it was read.
// Nothing for a file that does not decode.
std::vector<RegComment> reg_file_comments(std::string_view file_bytes);

// Reading. The text is the file's bytes (any of the accepted encodings).
RegResult<RegFileContents> parse_reg_text(std::string_view file_bytes);
RegResult<RegFileContents> read_reg_file(const std::filesystem::path& path);
RegResult<std::shared_ptr<RegistryKey>> load_reg_file(const std::filesystem::path& path);

// Importing into an existing driver key that lives at key_path: every section
// must lie at or below key_path. All or nothing.
RegResult<void> apply_reg_text(std::string_view file_bytes, RegistryKey& key,
                               std::string_view key_path);

// Writing. key_path is the driver key's full path, starting with a root key of
// the platform (HKEY_LOCAL_MACHINE ...). Names that no .reg file can carry (a
// line break in a name) give an error. The file is replaced atomically.
RegResult<std::string> format_reg_text(const RegistryKey& key, std::string_view key_path,
                                       RegFileFormat format = {});
RegResult<void> save_reg_file(const std::filesystem::path& path, const RegistryKey& key,
                              std::string_view key_path, RegFileFormat format = {});

} // namespace hk
