#include "platform/kernel/files/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hostfiles {

namespace {

ReplaceStepHook& step_hook() {
    static ReplaceStepHook hook;
    return hook;
}

// Runs one system call between its two fault points; the call's result, with
// errno set when it failed or was failed.
template <typename Call>
auto step(const char* name, Call call) -> decltype(call()) {
    if (const ReplaceStepHook& hook = step_hook()) {
        if (const int injected = hook(std::string("before ") + name); injected != 0) {
            errno = injected;
            return static_cast<decltype(call())>(-1);
        }
    }
    auto result = call();
    const int saved = errno;
    if (const ReplaceStepHook& hook = step_hook())
        hook(std::string("after ") + name);
    errno = saved;
    return result;
}

ReplaceError system_error(const std::string& what, int error) {
    return ReplaceError{what + ": " + std::strerror(error), std::strerror(error), error};
}

ReplaceError refusal(const std::string& shown, const std::string& reason) {
    return ReplaceError{shown + " " + reason, reason, 0};
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

void set_replace_step_hook(ReplaceStepHook hook) {
    step_hook() = std::move(hook);
}

std::filesystem::path followed_target(const std::filesystem::path& target) {
    std::filesystem::path at = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(at, ec))
            return at;
        const std::filesystem::path link = std::filesystem::read_symlink(at, ec);
        if (ec)
            return at;
        at = link.is_absolute() ? link : folder_of(at) / link;
    }
    return target;
}

FolderLock::FolderLock(const std::filesystem::path& file) {
    const std::filesystem::path folder = folder_of(followed_target(file));
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = system_error("cannot open the folder " + folder.string(), errno);
        return;
    }
    int result;
    do {
        result = ::flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        error_ = system_error("cannot lock the folder " + folder.string(), errno);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<ReplaceError> replace_file(const std::filesystem::path& requested,
                                         std::string_view bytes) {
    const std::filesystem::path target = followed_target(requested);
    const std::string shown = target == requested
                                  ? requested.string()
                                  : requested.string() + " (" + target.string() + ")";
    mode_t mode = 0;
    bool exists = false;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        exists = true;
        if (!S_ISREG(info.st_mode))
            return refusal(shown, "is not a regular file; not replaced");
        if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return refusal(shown, "is read-only; not replaced (make it writable first)");
        if (info.st_nlink > 1)
            return refusal(shown, "has " + std::to_string(info.st_nlink) +
                                      " hard links, which a replacement would part; not replaced");
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return system_error("cannot look at " + shown, errno);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const std::filesystem::path folder = folder_of(target);
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the name exclusively: a planted file or symlink of that
    // name is never opened.
    const int fd = step("open", [&] { return ::mkstemp(temporary.data()); });
    if (fd < 0)
        return system_error("cannot create a temporary file in " + folder.string(), errno);
    const auto abandon = [&](const std::string& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return system_error(what, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = step(
            "write", [&] { return ::write(fd, bytes.data() + written, bytes.size() - written); });
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return abandon("cannot write " + shown);
        }
        written += static_cast<std::size_t>(n);
    }
    if (step("fchmod", [&] { return ::fchmod(fd, mode); }) != 0)
        return abandon("cannot set the mode of " + shown);
    if (exists && (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) {
        // Kept when we may; a user saving someone else's writable file owns the new one.
        [[maybe_unused]] const int kept = ::fchown(fd, info.st_uid, info.st_gid);
    }
    if (step("fsync", [&] { return ::fsync(fd); }) != 0)
        return abandon("cannot write " + shown);
    if (step("close", [&] { return ::close(fd); }) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return system_error("cannot write " + shown, error);
    }
    if (step("rename", [&] { return ::rename(temporary.c_str(), target.c_str()); }) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return system_error("cannot replace " + shown, error);
    }
    // The rename itself reaches the disk only with the folder.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        const int synced = step("fsync-folder", [&] { return ::fsync(folder_fd); });
        const int error = errno;
        ::close(folder_fd);
        if (synced != 0)
            return system_error("cannot flush the folder of " + shown, error);
    }
    return std::nullopt;
}

std::optional<ReplaceError> write_output_file(const std::filesystem::path& target,
                                              std::string_view bytes) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return replace_file(target, bytes);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return system_error("cannot write " + target.string(), errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n == 0 ? ENOSPC : errno;
            ::close(fd);
            return system_error("cannot write " + target.string(), error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return system_error("cannot write " + target.string(), errno);
    return std::nullopt;
}

} // namespace hostfiles
