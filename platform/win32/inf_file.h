// INF files as the Plug and Play installer reads them: sections of lines, each
// line an optional key before '=' and a list of comma-separated fields.
//
// The syntax served: [section] headers (names compared without case, repeated
// sections joined), ';' comments, "quoted" text (with "" for a quote) in which
// ',', '=' and ';' are plain characters, a trailing '\' joining the next line,
// %key% replaced by the [Strings] section's value (%% is one '%', and a number
// such as %12% is a directory id kept as written), surrounding blanks trimmed.
// Files are ASCII/UTF-8 (byte order mark allowed) or UTF-16LE with its mark.
//
// An INF is outside input: anything malformed gives an InfError with the line
// where the faulty entry starts, and nothing is half read.
#pragma once

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32host {

inline constexpr std::size_t kMaxInfFileBytes = 4u << 20; // larger files are refused unread
inline constexpr std::size_t kMaxInfLineChars = 4096;     // per line, joined and substituted
inline constexpr std::size_t kMaxInfSectionNameChars = 255;

struct InfError {
    std::size_t line = 0; // 1-based; 0 when not tied to a line
    DWORD code = 0;       // the Win32 error the installer reports for it
    std::string message;
    // "line 7: <message>", or the message alone when line is 0.
    std::string to_string() const;
};

struct InfLine {
    std::size_t line = 0;           // where the line starts in the file
    std::optional<std::string> key; // the text before '=', if the line has one
    std::vector<std::string> fields;
};

struct InfSection {
    std::string name;
    std::size_t line = 0; // of its first header
    std::vector<InfLine> lines;
};

class InfFile {
  public:
    const std::vector<InfSection>& sections() const { return sections_; }
    // Null when there is no such section (names compared without case).
    const InfSection* section(std::string_view name) const;
    // The first line of the section whose key is the name (without case).
    const InfLine* line_with_key(std::string_view section, std::string_view key) const;

    std::vector<InfSection>& mutable_sections() { return sections_; }

  private:
    std::vector<InfSection> sections_;
};

Outcome<InfFile, InfError> parse_inf_text(std::string_view file_bytes);

// Case-insensitive comparison of ASCII names, as the installer compares section
// names, keys and hardware identifiers.
bool inf_names_equal(std::string_view a, std::string_view b);

} // namespace win32host
