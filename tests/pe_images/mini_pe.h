// A small PE32+ kernel image made byte by byte, so that the reader and the
// loader can be tried on a good image and on every way of getting one wrong
// without the Windows build. Its DriverEntry prints through an imported
// DbgPrint with a pointer that needs relocating, reads the IRQL from CR8,
// raises to DISPATCH_LEVEL through CR8, reads it again, lowers back and
// returns the level it read while raised (2).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace petest {

// Where things are in the image (rvas) and in the file (offsets), for the
// cases that change them.
constexpr std::uint64_t kImageBase = 0x140000000ull;
constexpr std::uint32_t kPeOffset = 0x40;
constexpr std::uint32_t kFileHeader = kPeOffset + 4;
constexpr std::uint32_t kOptionalHeader = kFileHeader + 20;
constexpr std::uint32_t kSectionTable = kOptionalHeader + 240;
constexpr std::uint32_t kTextRva = 0x1000, kTextFile = 0x200;
constexpr std::uint32_t kDataRva = 0x2000, kDataFile = 0x400;
constexpr std::uint32_t kIdataRva = 0x3000, kIdataFile = 0x600;
constexpr std::uint32_t kRelocRva = 0x4000, kRelocFile = 0x800;
constexpr std::uint32_t kDebugLevelRva = kDataRva;            // LONG, -1
constexpr std::uint32_t kMessagePointerRva = kDataRva + 0x10; // relocated
constexpr std::uint32_t kImportNameFile = kIdataFile + 0x60;  // hint, then the name
constexpr std::uint32_t kModuleNameFile = kIdataFile + 0x80;
constexpr std::uint32_t kRelocEntryFile = kRelocFile + 8;

struct MiniPe {
    // The instructions between the DbgPrint call and the return; the default
    // carries out the CR8 moves above.
    std::vector<std::uint8_t> body;
    std::string import_name = "DbgPrint";
    std::string module_name = "ntoskrnl.exe";
};

std::vector<std::uint8_t> build(const MiniPe& options = {});

// The CR8 moves of the default body.
std::vector<std::uint8_t> cr8_round_trip();

// Writes the image (and, when `with_map`, its link map naming DriverEntry
// and DebugLevel) as <dir>/<name>.sys.
std::filesystem::path write_image(const std::filesystem::path& dir, const std::string& name,
                                  const std::vector<std::uint8_t>& bytes, bool with_map = true);

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value);

} // namespace petest
