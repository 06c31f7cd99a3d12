// A fuzz input read front to back as little-endian fields, so seeds can be
// written by hand (or by a script) field by field. Past the end every field
// reads as zero and every byte string comes out short.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzinput {

class Reader {
  public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool empty() const { return at_ >= size_; }

    std::uint8_t u8() { return at_ < size_ ? bytes_[at_++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t low = u8();
        return static_cast<std::uint16_t>(low | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    // Up to `count` bytes, fewer at the end of the input.
    std::vector<std::uint8_t> bytes(std::size_t count) {
        const std::size_t left = at_ < size_ ? size_ - at_ : 0;
        const std::size_t n = count < left ? count : left;
        std::vector<std::uint8_t> out(bytes_ + at_, bytes_ + at_ + n);
        at_ += n;
        return out;
    }
    // Overwrites the front of `buffer` with as many bytes as are left.
    void fill(std::vector<std::uint8_t>& buffer) {
        const std::vector<std::uint8_t> got = bytes(buffer.size());
        std::copy(got.begin(), got.end(), buffer.begin());
    }

  private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A buffer as a request block points to it: null when empty, and its length.
inline void* pointer_to(std::vector<std::uint8_t>& buffer) {
    return buffer.empty() ? nullptr : buffer.data();
}

inline std::uint32_t size_of(const std::vector<std::uint8_t>& buffer) {
    return static_cast<std::uint32_t>(buffer.size());
}

} // namespace fuzzinput
