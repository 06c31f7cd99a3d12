// Reading a PE32+ kernel image (machine AMD64, native subsystem) from its
// file bytes. The file is outside input: every header, section, import and
// relocation is checked against the file and the image before anything is
// mapped, and a fault throws LoadError naming the file, the offset in it and
// what is wrong. Nothing here maps or runs anything, so the fuzz target calls
// it on any bytes.
#pragma once

#include "platform/loader/image.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ldr::pe {

struct Section {
    std::string name;
    std::uint32_t rva = 0;
    std::uint32_t virtual_size = 0; // what the image holds (raw data, then zeros)
    std::uint32_t raw_offset = 0;
    std::uint32_t raw_size = 0; // bytes taken from the file, at most virtual_size
    std::uint32_t characteristics = 0;

    bool executable() const;
    bool writable() const;
};

struct Import {
    std::string module; // as the image names it ("ntoskrnl.exe")
    std::string name;
    std::uint32_t slot_rva = 0;    // the import address table entry to fill
    std::uint32_t name_offset = 0; // where the name lies in the file, for messages
};

struct Relocation {
    std::uint32_t rva = 0;         // the 64-bit address to move by the load delta
    std::uint32_t file_offset = 0; // the entry in the relocation directory
};

struct PeFile {
    std::uint64_t image_base = 0;
    std::uint32_t image_size = 0;
    std::uint32_t headers_size = 0;
    std::uint32_t entry_point = 0; // an rva inside an executable section
    std::uint32_t section_alignment = 0;
    std::vector<Section> sections;
    std::vector<Import> imports;
    std::vector<Relocation> relocations;
};

// The page size the loader protects sections with; a section alignment below
// it cannot give sections protections of their own.
constexpr std::uint32_t kPageSize = 4096;
// An image larger than this is refused before anything is allocated for it.
constexpr std::uint32_t kLargestImage = 64u << 20;

// Throws LoadError("cannot load driver image '<file>': offset 0x..: <fault>").
PeFile read_pe(std::string_view file_name, std::span<const std::uint8_t> bytes);

} // namespace ldr::pe
