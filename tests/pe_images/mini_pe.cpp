#include "tests/pe_images/mini_pe.h"

#include <cstring>
#include <fstream>

namespace petest {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionSize = 0x200;

void put64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
    std::memcpy(bytes.data() + at, &value, 8);
}

void section(std::vector<std::uint8_t>& bytes, int index, const char* name, std::uint32_t rva,
             std::uint32_t file, std::uint32_t characteristics) {
    const std::size_t at = kSectionTable + index * 40;
    std::memcpy(bytes.data() + at, name, std::strlen(name));
    put32(bytes, at + 8, kSectionSize);
    put32(bytes, at + 12, rva);
    put32(bytes, at + 16, kSectionSize);
    put32(bytes, at + 20, file);
    put32(bytes, at + 36, characteristics);
}

// rel32 of an instruction at `rva` of `length` bytes whose operand ends it.
std::uint32_t relative(std::uint32_t target, std::uint32_t rva, std::uint32_t length) {
    return target - (rva + length);
}

} // namespace

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    std::memcpy(bytes.data() + at, &value, 2);
}

std::vector<std::uint8_t> cr8_round_trip() {
    return {
        0x44, 0x0F, 0x20, 0xC0,       // mov rax, cr8    (the level at entry)
        0xB9, 0x02, 0x00, 0x00, 0x00, // mov ecx, 2
        0x44, 0x0F, 0x22, 0xC1,       // mov cr8, rcx    (raise to DISPATCH_LEVEL)
        0x44, 0x0F, 0x20, 0xC2,       // mov rdx, cr8
        0x44, 0x0F, 0x22, 0xC0,       // mov cr8, rax    (back)
        0x89, 0xD0,                   // mov eax, edx
    };
}

std::vector<std::uint8_t> build(const MiniPe& options) {
    std::vector<std::uint8_t> bytes(kRelocFile + kSectionSize, 0);
    // DOS and PE headers
    put16(bytes, 0, 0x5A4D);
    put32(bytes, 0x3C, kPeOffset);
    put32(bytes, kPeOffset, 0x00004550);
    put16(bytes, kFileHeader, 0x8664);
    put16(bytes, kFileHeader + 2, 4);     // sections
    put16(bytes, kFileHeader + 16, 240);  // optional header size
    put16(bytes, kFileHeader + 18, 0x22); // executable, large address aware
    const std::size_t o = kOptionalHeader;
    put16(bytes, o, 0x20B);
    put32(bytes, o + 16, kTextRva); // entry point
    put64(bytes, o + 24, kImageBase);
    put32(bytes, o + 32, 0x1000); // section alignment
    put32(bytes, o + 36, kFileAlignment);
    put32(bytes, o + 56, 0x5000); // image size
    put32(bytes, o + 60, 0x200);  // headers size
    put16(bytes, o + 68, 1);      // native
    put32(bytes, o + 108, 16);    // directories
    put32(bytes, o + 112 + 8, kIdataRva);
    put32(bytes, o + 112 + 12, 0x28);
    put32(bytes, o + 112 + 40, kRelocRva);
    put32(bytes, o + 112 + 44, 12);
    section(bytes, 0, ".text", kTextRva, kTextFile, 0x60000020);
    section(bytes, 1, ".data", kDataRva, kDataFile, 0xC0000040);
    section(bytes, 2, ".idata", kIdataRva, kIdataFile, 0xC0000040);
    section(bytes, 3, ".reloc", kRelocRva, kRelocFile, 0x42000040);

    // .data: DebugLevel, then the message's address (linked base), the message
    put32(bytes, kDataFile, 0xFFFFFFFFu);
    put64(bytes, kDataFile + 0x10, kImageBase + kDataRva + 0x20);
    std::strcpy(reinterpret_cast<char*>(bytes.data() + kDataFile + 0x20), "mini: DriverEntry\n");

    // .idata: one descriptor (+ the empty one), lookup table at +0x30, address
    // table at +0x40, hint/name at +0x60, module name at +0x80
    const std::uint32_t lookup = kIdataRva + 0x30, slots = kIdataRva + 0x40;
    put32(bytes, kIdataFile + 0, lookup);
    put32(bytes, kIdataFile + 12, kIdataRva + 0x80);
    put32(bytes, kIdataFile + 16, slots);
    put64(bytes, kIdataFile + 0x30, kIdataRva + 0x60);
    put64(bytes, kIdataFile + 0x40, kIdataRva + 0x60);
    std::strncpy(reinterpret_cast<char*>(bytes.data() + kImportNameFile + 2),
                 options.import_name.c_str(), 0x1D);
    std::strncpy(reinterpret_cast<char*>(bytes.data() + kModuleNameFile),
                 options.module_name.c_str(), 0x3F);

    // .reloc: one block for the .data page: the message pointer, a pad entry
    put32(bytes, kRelocFile, kDataRva);
    put32(bytes, kRelocFile + 4, 12);
    put16(bytes, kRelocEntryFile, 0xA000 | (kMessagePointerRva - kDataRva));
    put16(bytes, kRelocEntryFile + 2, 0);

    // .text: DriverEntry
    std::vector<std::uint8_t> code = {0x48, 0x83, 0xEC, 0x28}; // sub rsp, 40
    const std::uint32_t load_at = kTextRva + static_cast<std::uint32_t>(code.size());
    const std::uint32_t load = relative(kMessagePointerRva, load_at, 7);
    code.insert(code.end(), {0x48, 0x8B, 0x0D}); // mov rcx, [rip+message pointer]
    for (int i = 0; i < 4; ++i)
        code.push_back(static_cast<std::uint8_t>(load >> (8 * i)));
    const std::uint32_t call_at = kTextRva + static_cast<std::uint32_t>(code.size());
    const std::uint32_t call = relative(slots, call_at, 6);
    code.insert(code.end(), {0xFF, 0x15}); // call [rip+DbgPrint slot]
    for (int i = 0; i < 4; ++i)
        code.push_back(static_cast<std::uint8_t>(call >> (8 * i)));
    const std::vector<std::uint8_t> body = options.body.empty() ? cr8_round_trip() : options.body;
    code.insert(code.end(), body.begin(), body.end());
    code.insert(code.end(), {0x48, 0x83, 0xC4, 0x28, 0xC3}); // add rsp, 40; ret
    std::memcpy(bytes.data() + kTextFile, code.data(), code.size());
    return bytes;
}

std::filesystem::path write_image(const std::filesystem::path& dir, const std::string& name,
                                  const std::vector<std::uint8_t>& bytes, bool with_map) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path image = dir / (name + ".sys");
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::filesystem::path map = dir / (name + ".map");
    std::filesystem::remove(map);
    if (with_map)
        std::ofstream(map)
            << ".text           0x0000000140001000      0x200\n"
               " .text          0x0000000140001000       0x40 mini.obj\n"
               "                0x0000000140001000                DriverEntry\n"
               ".data           0x0000000140002000      0x200\n"
               " .data$DebugLevel\n"
               "                0x0000000140002000       0x10 mini.obj\n"
               "                0x0000000140002000                DebugLevel\n"
               "                0x0000000140002000                __data_start__ = .\n";
    return image;
}

} // namespace petest
