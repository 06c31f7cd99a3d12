// Splitting .reg text into logical lines: CRLF or LF, trailing blanks, and
// lines continued with a trailing backslash.
#include "platform/kernel/registry/reg_file_internal.h"

#include "platform/kernel/registry/registry_tree_unicode.h"

namespace hk::regfile {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim_right(std::string_view s) {
    const auto end = s.find_last_not_of(kBlanks);
    return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view trim_left(std::string_view s) {
    const auto start = s.find_first_not_of(kBlanks);
    return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

std::vector<std::string_view> physical_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::optional<RegError> check_physical(std::string_view line, std::size_t number) {
    if (line.find('\0') != std::string_view::npos)
        return RegError{number, "the line holds a NUL character"};
    if (!regtext::utf8_to_utf16(line))
        return RegError{number, "the line is not valid UTF-8"};
    return std::nullopt;
}

bool is_comment(std::string_view trimmed) {
    return trimmed.starts_with(';');
}

} // namespace

RegResult<std::vector<Line>> logical_lines(std::string_view utf8) {
    const auto physical = physical_lines(utf8);
    std::vector<Line> lines;
    for (std::size_t i = 0; i < physical.size(); ++i) {
        if (auto error = check_physical(physical[i], i + 1))
            return *error;
        Line line{i + 1, std::string(trim_left(trim_right(physical[i])))};
        while (!is_comment(line.text) && line.text.ends_with('\\')) {
            line.text.pop_back();
            if (++i == physical.size())
                return RegError{line.number, "the last line ends with a continuation backslash"};
            if (auto error = check_physical(physical[i], i + 1))
                return *error;
            line.text += trim_left(trim_right(physical[i]));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace hk::regfile
