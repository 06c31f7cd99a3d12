// Replacing a file's contents as careful tools do, for every file the host
// side saves (.reg files, the device store, traces and pictures): the new
// bytes go to a temporary file created exclusively beside the target, are
// flushed to the disk, and are renamed over the target, so that a reader, a
// full disk or a kill leaves either the old file or the new one, never a part
// of one. A symlinked target is followed to the file it names, whose mode is
// kept; a read-only target, or one with other hard links, is refused.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hostfiles {

struct ReplaceError {
    std::string message; // names the file and the system's reason
    std::string reason;  // the same without the file: "No space left on device"
    int error = 0;       // the errno behind it, 0 for a refusal of our own
};

// Writes `bytes` as the whole new contents of `target` (created when missing,
// with the usual mode for new files). On failure nothing is left beside the
// target and the target is as it was.
std::optional<ReplaceError> replace_file(const std::filesystem::path& target,
                                         std::string_view bytes);

// For what a command writes out (traces, pictures): the same careful
// replacement for a file, and a plain write for a device or a pipe the user
// named (/dev/stdout, a FIFO), which has no folder to write aside in.
std::optional<ReplaceError> write_output_file(const std::filesystem::path& target,
                                              std::string_view bytes);

// The file a path names once symlinks are followed (the path itself when it
// is no symlink, or when the links do not end).
std::filesystem::path followed_target(const std::filesystem::path& target);

// Holds an exclusive lock on the folder of a file while it lives, so that two
// processes reading, changing and saving one file take turns.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    const std::optional<ReplaceError>& error() const { return error_; }

  private:
    int fd_ = -1;
    std::optional<ReplaceError> error_;
};

// For tests: called before ("before open") and after ("after open") each
// system call of a replace, with the call's name: open, write, fsync, fchmod,
// close, rename, fsync-folder. A non-zero answer fails the call with that
// errno (only before it); a test may also end the process there. Empty for
// none.
using ReplaceStepHook = std::function<int(std::string_view step)>;
void set_replace_step_hook(ReplaceStepHook hook);

} // namespace hostfiles
