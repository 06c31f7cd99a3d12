#include "platform/loader/memory_copy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ldr {
namespace {

// How many numbers a copy passes over, at most, whose names images still
// mapped keep (an image some other code held open across its unload).
constexpr int kNumbersToPassOver = 64;

// Whether an image is mapped under `path` now. A name no image has opens
// the file to compare it with those mapped, and maps nothing.
bool mapped_under(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

bool copy_bytes(int from, int to, off_t size) {
    off_t offset = 0;
    while (offset < size) {
        const ssize_t sent = ::sendfile(to, from, &offset, static_cast<std::size_t>(size - offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
    }
    return true;
}

// A system may refuse to run code from memory files (vm.memfd_noexec, a
// security module): dlopen would then fail for a reason that is not the
// image's.
bool maps_as_code(int descriptor) {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* view = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_EXEC, MAP_PRIVATE,
                        descriptor, 0);
    if (view == MAP_FAILED)
        return false;
    ::munmap(view, static_cast<std::size_t>(page));
    return true;
}

} // namespace

MemoryCopy::MemoryCopy(int descriptor) : descriptor_(descriptor) {}

MemoryCopy::~MemoryCopy() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::unique_ptr<MemoryCopy> MemoryCopy::make(const std::string& source, const std::string& label) {
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return nullptr;
    struct stat info {};
    const int descriptor = ::fstat(from, &info) == 0 && info.st_size > 0
                               ? ::memfd_create(label.c_str(), MFD_CLOEXEC)
                               : -1;
    std::unique_ptr<MemoryCopy> copy;
    if (descriptor >= 0)
        copy.reset(new MemoryCopy(descriptor));
    const bool copied = copy != nullptr && copy_bytes(from, descriptor, info.st_size);
    ::close(from);
    if (!copied || !maps_as_code(copy->descriptor_) || !copy->set_free_path())
        return nullptr;
    return copy;
}

bool MemoryCopy::set_free_path() {
    const std::string folder = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (int tries = 0; tries < kNumbersToPassOver; ++tries) {
        path_ = folder + std::to_string(descriptor_);
        if (::access(path_.c_str(), R_OK) != 0)
            return false; // no /proc
        if (!mapped_under(path_))
            return true;
        const int higher = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, descriptor_ + 1);
        if (higher < 0)
            return false;
        ::close(descriptor_);
        descriptor_ = higher;
    }
    return false;
}

} // namespace ldr
