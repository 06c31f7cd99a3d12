// A driver image's private copy in memory: an anonymous memory file holding
// the image file's bytes, which dlopen maps through its name under /proc.
// Nothing is written to a disk and nothing is left behind by a process that
// dies. A copy in the temporary folder costs a file system's writes, and its
// removal at unload waits for the disk to take the freed blocks back: on a
// busy disk that took longer than a whole scan.
#pragma once

#include <memory>
#include <string>

namespace ldr {

class MemoryCopy {
  public:
    // Copies the file `source` into a memory file called `label`. Null when
    // this system gives no memory file that maps as code (no memfd_create, no
    // /proc, memory files refused execution) or the file does not read: the
    // caller then copies to a file, which says what went wrong if anything.
    static std::unique_ptr<MemoryCopy> make(const std::string& source, const std::string& label);

    ~MemoryCopy(); // closes the memory file; an image mapped from it stays valid
    MemoryCopy(const MemoryCopy&) = delete;
    MemoryCopy& operator=(const MemoryCopy&) = delete;

    // The name dlopen opens the copy by, "/proc/<pid>/fd/<n>". The dynamic
    // linker hands back an image already mapped under the same name instead
    // of mapping the file, so no two images mapped now share one: the memory
    // file stays open while its image is loaded, and a number whose name an
    // image still mapped keeps is passed over.
    const std::string& path() const { return path_; }

  private:
    explicit MemoryCopy(int descriptor);
    bool set_free_path();

    int descriptor_ = -1;
    std::string path_;
};

} // namespace ldr
