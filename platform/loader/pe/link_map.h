// The symbols of a PE image, read from the link map the Windows build writes
// beside it (<image>.map, GNU ld's -Map): each global symbol's address and,
// for a variable in a section of its own (-fdata-sections), the size of that
// section. The packaged images are stripped; the map is what a debugger's
// symbol file is for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ldr::pe {

struct MapSymbol {
    std::string name;       // as the map writes it ("DebugLevel", "TunerReceivePacket(...)")
    std::uint32_t rva = 0;  // from the image base the map was linked at
    std::uint32_t room = 0; // the symbol's own section's size (padding included), 0 if unknown
};

// Symbols inside [image_base, image_base + image_size), sorted by rva. A
// missing or unreadable map gives none.
std::vector<MapSymbol> read_link_map(const std::string& path, std::uint64_t image_base,
                                     std::uint32_t image_size);
// The same from the map's text.
std::vector<MapSymbol> parse_link_map(std::string_view text, std::uint64_t image_base,
                                      std::uint32_t image_size);

} // namespace ldr::pe
