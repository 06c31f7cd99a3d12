// The records of a PE32+ file as they lie on disk (little-endian, packed as
// the format defines them), written for this loader from the published
// Portable Executable format. Only what a kernel driver image uses is here.
#pragma once

#include <cstdint>

namespace ldr::pe {

constexpr std::uint16_t kDosMagic = 0x5A4D;        // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x20B;
constexpr std::uint16_t kSubsystemNative = 1;

constexpr std::uint32_t kDirectoryImport = 1;
constexpr std::uint32_t kDirectoryBaseRelocation = 5;

constexpr std::uint32_t kSectionCode = 0x00000020;
constexpr std::uint32_t kSectionExecute = 0x20000000;
constexpr std::uint32_t kSectionRead = 0x40000000;
constexpr std::uint32_t kSectionWrite = 0x80000000;

constexpr std::uint16_t kRelocationAbsolute = 0; // padding of a block
constexpr std::uint16_t kRelocationDir64 = 10;   // a 64-bit address

constexpr std::uint64_t kImportByOrdinal = 0x8000000000000000ull;

#pragma pack(push, 1)

struct DosHeader {
    std::uint16_t magic;
    std::uint8_t unused[58];
    std::uint32_t pe_offset; // e_lfanew
};

struct FileHeader {
    std::uint16_t machine;
    std::uint16_t section_count;
    std::uint32_t time_stamp;
    std::uint32_t symbol_table;
    std::uint32_t symbol_count;
    std::uint16_t optional_header_size;
    std::uint16_t characteristics;
};

struct DataDirectory {
    std::uint32_t rva;
    std::uint32_t size;
};

struct OptionalHeader64 {
    std::uint16_t magic;
    std::uint8_t linker_major;
    std::uint8_t linker_minor;
    std::uint32_t code_size;
    std::uint32_t initialized_data_size;
    std::uint32_t uninitialized_data_size;
    std::uint32_t entry_point;
    std::uint32_t code_base;
    std::uint64_t image_base;
    std::uint32_t section_alignment;
    std::uint32_t file_alignment;
    std::uint16_t os_major;
    std::uint16_t os_minor;
    std::uint16_t image_major;
    std::uint16_t image_minor;
    std::uint16_t subsystem_major;
    std::uint16_t subsystem_minor;
    std::uint32_t win32_version;
    std::uint32_t image_size;
    std::uint32_t headers_size;
    std::uint32_t checksum;
    std::uint16_t subsystem;
    std::uint16_t dll_characteristics;
    std::uint64_t stack_reserve;
    std::uint64_t stack_commit;
    std::uint64_t heap_reserve;
    std::uint64_t heap_commit;
    std::uint32_t loader_flags;
    std::uint32_t directory_count;
    // directories follow
};

struct SectionHeader {
    char name[8];
    std::uint32_t virtual_size;
    std::uint32_t rva;
    std::uint32_t raw_size;
    std::uint32_t raw_offset;
    std::uint32_t relocations;
    std::uint32_t line_numbers;
    std::uint16_t relocation_count;
    std::uint16_t line_number_count;
    std::uint32_t characteristics;
};

struct ImportDescriptor {
    std::uint32_t lookup_table; // OriginalFirstThunk
    std::uint32_t time_stamp;
    std::uint32_t forwarder_chain;
    std::uint32_t module_name;
    std::uint32_t address_table; // FirstThunk
};

struct RelocationBlock {
    std::uint32_t page_rva;
    std::uint32_t block_size;
};

#pragma pack(pop)

static_assert(sizeof(DosHeader) == 64);
static_assert(sizeof(FileHeader) == 20);
static_assert(sizeof(OptionalHeader64) == 112);
static_assert(sizeof(SectionHeader) == 40);
static_assert(sizeof(ImportDescriptor) == 20);

} // namespace ldr::pe
