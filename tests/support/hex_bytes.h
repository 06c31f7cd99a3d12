// Bytes as the tests compare them: two upper-case hex digits each, separated
// by single spaces ("06 B0 CE A3").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        if (!text.empty())
            text += ' ';
        text += byte;
    }
    return text;
}
