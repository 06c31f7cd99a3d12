// A class-driver copy of a caller's buffer with a guard zone behind it, so a
// minidriver that writes past the end of what it was given is caught.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

namespace sc::detail {

class GuardedBuffer {
  public:
    static constexpr std::size_t kGuardBytes = 32;
    static constexpr unsigned char kGuardByte = 0xFD;
    // Property requests carry a few dozen bytes each way: a copy that small
    // stays inside the object, with no allocation per request.
    static constexpr std::size_t kInlineBytes = 256;

    GuardedBuffer(const void* source, std::size_t size) : size_(size) {
        if (size + kGuardBytes > inline_.size()) {
            heap_.reset(new unsigned char[size + kGuardBytes]);
            bytes_ = heap_.get();
        }
        if (source != nullptr && size != 0)
            std::memcpy(bytes_, source, size);
        else
            std::memset(bytes_, 0, size);
        std::memset(bytes_ + size, kGuardByte, kGuardBytes);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    void* data() { return bytes_; }
    std::size_t size() const { return size_; }
    bool guard_intact() const {
        static constexpr std::array<unsigned char, kGuardBytes> kGuard = [] {
            std::array<unsigned char, kGuardBytes> guard{};
            guard.fill(kGuardByte);
            return guard;
        }();
        return std::memcmp(bytes_ + size_, kGuard.data(), kGuardBytes) == 0;
    }
    void copy_out(void* target) const {
        if (target != nullptr && size_ != 0)
            std::memcpy(target, bytes_, size_);
    }

  private:
    std::size_t size_;
    std::array<unsigned char, kInlineBytes> inline_;
    std::unique_ptr<unsigned char[]> heap_;
    unsigned char* bytes_ = inline_.data();
};

} // namespace sc::detail
