// GNU ld's map lists, per output section, its input sections ("
// .data$DebugLevel" then "0x... 0x10 file.obj", on one line or two) and
// under each the symbols it defines ("0x...   DebugLevel"). Assignments
// ("__data_start__ = .") and the archive and discard lists are not symbols.
#include "platform/loader/pe/link_map.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ldr::pe {
namespace {

bool parse_hex(std::string_view word, std::uint64_t& value) {
    if (word.size() < 3 || word[0] != '0' || word[1] != 'x')
        return false;
    value = 0;
    for (char c : word.substr(2)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (value >> 60 != 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view first_word(std::string_view text) {
    text = trim(text);
    return text.substr(0, text.find_first_of(" \t"));
}

struct InputSection {
    std::string name; // ".data$DebugLevel"
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    bool placed = false;
};

} // namespace

std::vector<MapSymbol> parse_link_map(std::string_view text, std::uint64_t image_base,
                                      std::uint32_t image_size) {
    std::vector<MapSymbol> symbols;
    InputSection section;
    bool pending_name = false; // an input section name whose address is on the next line
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.size() < 2 || line[0] != ' ')
            continue;
        const std::string_view body = trim(line);
        if (body.empty())
            continue;
        std::uint64_t address = 0;
        std::uint64_t size = 0;
        if (line[1] == '.' || line[1] == '*') {
            // An input section: " .data$DebugLevel [0x... 0x... file]".
            const std::string_view name = first_word(body);
            section = InputSection{std::string(name), 0, 0, false};
            std::string_view rest = trim(body.substr(name.size()));
            if (rest.empty()) {
                pending_name = true;
                continue;
            }
            pending_name = false;
            const std::string_view a = first_word(rest);
            const std::string_view s = first_word(trim(rest.substr(a.size())));
            section.placed = parse_hex(a, section.address) && parse_hex(s, section.size);
            continue;
        }
        const std::string_view a = first_word(body);
        if (!parse_hex(a, address))
            continue;
        const std::string_view rest = trim(body.substr(a.size()));
        if (pending_name) {
            pending_name = false;
            section.placed = parse_hex(first_word(rest), section.size);
            section.address = address;
            continue;
        }
        if (rest.empty() || rest.find(" = ") != std::string_view::npos || rest.find('=') == 0 ||
            parse_hex(first_word(rest), size))
            continue;
        if (address < image_base || address >= image_base + image_size)
            continue;
        MapSymbol symbol;
        symbol.name = std::string(rest);
        symbol.rva = static_cast<std::uint32_t>(address - image_base);
        const std::size_t dollar = section.name.find('$');
        if (section.placed && section.address == address && dollar != std::string::npos &&
            std::string_view(section.name).substr(dollar + 1) == symbol.name &&
            section.size <= image_size)
            symbol.room = static_cast<std::uint32_t>(section.size);
        symbols.push_back(std::move(symbol));
    }
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const MapSymbol& a, const MapSymbol& b) { return a.rva < b.rva; });
    return symbols;
}

std::vector<MapSymbol> read_link_map(const std::string& path, std::uint64_t image_base,
                                     std::uint32_t image_size) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_link_map(text.str(), image_base, image_size);
}

} // namespace ldr::pe
