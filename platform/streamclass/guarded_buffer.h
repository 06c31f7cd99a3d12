// A class-driver copy of a caller's buffer with a guard zone behind it, so a
// minidriver that writes past the end of what it was given is caught.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace sc::detail {

class GuardedBuffer {
  public:
    static constexpr std::size_t kGuardBytes = 32;
    static constexpr unsigned char kGuardByte = 0xFD;

    GuardedBuffer(const void* source, std::size_t size)
        : size_(size), bytes_(size + kGuardBytes, kGuardByte) {
        if (source != nullptr && size != 0)
            std::memcpy(bytes_.data(), source, size);
        else
            std::memset(bytes_.data(), 0, size);
    }
    void* data() { return bytes_.data(); }
    std::size_t size() const { return size_; }
    bool guard_intact() const {
        for (std::size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kGuardByte)
                return false;
        return true;
    }
    void copy_out(void* target) const {
        if (target != nullptr && size_ != 0)
            std::memcpy(target, bytes_.data(), size_);
    }

  private:
    std::size_t size_;
    std::vector<unsigned char> bytes_;
};

} // namespace sc::detail
