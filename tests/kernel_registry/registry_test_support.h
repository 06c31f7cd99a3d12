// Small helpers the registry tests share: counted names for the NT calls, .reg
// text built around a body, and byte readers for the query records.
#pragma once

#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/reg_file.h"
#include "platform/kernel/registry/registry_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace regtest {

// A UNICODE_STRING over its own storage, as PrepareKeyName would build it
// (MaximumLength counts the terminator).
class UnicodeName {
  public:
    explicit UnicodeName(std::u16string text) : text_(std::move(text)) {
        value_.Length = static_cast<USHORT>(text_.size() * 2);
        value_.MaximumLength = static_cast<USHORT>(text_.size() * 2 + 2);
        value_.Buffer = text_.data();
    }
    UnicodeName(const UnicodeName&) = delete;
    UnicodeName& operator=(const UnicodeName&) = delete;
    PUNICODE_STRING get() { return &value_; }
    UNICODE_STRING& operator*() { return value_; }

  private:
    std::u16string text_;
    UNICODE_STRING value_{};
};

inline constexpr const char* kClassKey =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000";

// A .reg file: the header, a blank line, then the body as given.
inline std::string reg_file(const std::string& body) {
    return std::string(hk::kRegFileHeader) + "\r\n\r\n" + body;
}

inline ULONG read_ulong(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    ULONG v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

inline std::vector<std::uint8_t> utf16le(const std::u16string& text) {
    std::vector<std::uint8_t> out;
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// Every test starts from a freshly reset kernel, on a registered thread.
class KernelTest : public ::testing::Test {
  protected:
    KernelTest() { hk::reset(); }
    ~KernelTest() override { hk::reset(); }
    hk::ThreadScope scope_{"test"};
};

} // namespace regtest
