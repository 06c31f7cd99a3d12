// From a .reg file's bytes to UTF-8 text: the byte order marks, UTF-16LE
// files, and line numbers for text that is not valid in its encoding.
#include "platform/kernel/registry/reg_file_internal.h"

#include "platform/kernel/registry/registry_tree_unicode.h"

namespace hk::regfile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

RegResult<std::string> decode_utf16le(std::string_view bytes) {
    if (bytes.size() % 2 != 0)
        return RegError{0, "the UTF-16 file has an odd number of bytes"};
    const auto units = regtext::le_bytes_to_utf16(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Converted line by line so that a bad unit is reported on its own line.
    std::string out;
    std::size_t line = 1;
    std::size_t start = 0;
    const std::u16string_view all(*units);
    while (start <= all.size()) {
        std::size_t end = all.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = all.size();
        const auto text = regtext::utf16_to_utf8(all.substr(start, end - start));
        if (!text)
            return RegError{line, "the line is not valid UTF-16"};
        out += *text;
        if (end < all.size())
            out += '\n';
        start = end + 1;
        ++line;
    }
    return out;
}

} // namespace

RegResult<std::string> decode_to_utf8(std::string_view file_bytes) {
    if (file_bytes.starts_with(kUtf16LeBom))
        return decode_utf16le(file_bytes.substr(kUtf16LeBom.size()));
    if (file_bytes.starts_with(kUtf16BeBom))
        return RegError{0, "UTF-16 big-endian files are not supported; save as UTF-16LE or UTF-8"};
    if (file_bytes.starts_with(kUtf8Bom))
        file_bytes.remove_prefix(kUtf8Bom.size());
    return std::string(file_bytes); // checked line by line when split
}

} // namespace hk::regfile
