// The checks of a PE32+ kernel image, in the order the loader needs the
// answers: headers, sections, entry point, imports, base relocations.
#include "platform/loader/pe/pe_reader.h"

#include "platform/loader/pe/pe_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ldr::pe {

bool Section::executable() const {
    return (characteristics & (kSectionExecute | kSectionCode)) != 0;
}

bool Section::writable() const {
    return (characteristics & kSectionWrite) != 0;
}

namespace {

constexpr std::size_t kMostSections = 96;
constexpr std::size_t kMostImports = 4096;
constexpr std::size_t kLongestName = 256;

std::string hex_of(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

class Reader {
  public:
    Reader(std::string_view file_name, std::span<const std::uint8_t> bytes)
        : file_(file_name), bytes_(bytes) {}

    PeFile read() {
        read_headers();
        read_sections();
        check_entry_point();
        read_imports();
        read_relocations();
        return std::move(pe_);
    }

  private:
    [[noreturn]] void fail(std::uint64_t offset, const std::string& what) const {
        throw LoadError("cannot load driver image '" + file_ + "': offset " + hex_of(offset) +
                        ": " + what);
    }

    template <class T>
    T record_at(std::uint64_t offset, const char* what) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T))
            fail(offset, std::string("the file ends inside the ") + what + " (file of " +
                             hex_of(bytes_.size()) + " bytes)");
        T record;
        std::memcpy(&record, bytes_.data() + offset, sizeof record);
        return record;
    }

    void read_headers() {
        const auto dos = record_at<DosHeader>(0, "DOS header");
        if (dos.magic != kDosMagic)
            fail(0, "no MZ signature; not a PE image");
        pe_offset_ = dos.pe_offset;
        if (record_at<std::uint32_t>(pe_offset_, "PE signature") != kPeSignature)
            fail(pe_offset_, "no PE signature");
        const auto file = record_at<FileHeader>(pe_offset_ + 4, "file header");
        if (file.machine != kMachineAmd64)
            fail(pe_offset_ + 4, "machine " + hex_of(file.machine) +
                                     (file.machine == kMachineI386
                                          ? " is an x86 image, which a 64-bit host cannot run"
                                          : " is not AMD64"));
        if (file.section_count == 0 || file.section_count > kMostSections)
            fail(pe_offset_ + 6, std::to_string(file.section_count) + " sections");
        const std::uint64_t optional_offset = pe_offset_ + 4 + sizeof(FileHeader);
        const auto optional = record_at<OptionalHeader64>(optional_offset, "optional header");
        if (optional.magic != kOptionalMagicPe32Plus)
            fail(optional_offset,
                 "optional header magic " + hex_of(optional.magic) + " is not PE32+");
        if (optional.subsystem != kSubsystemNative)
            fail(optional_offset + offsetof(OptionalHeader64, subsystem),
                 "subsystem " + std::to_string(optional.subsystem) +
                     " is not native; not a kernel image");
        if (optional.section_alignment == 0 || optional.section_alignment % kPageSize != 0)
            fail(optional_offset + offsetof(OptionalHeader64, section_alignment),
                 "section alignment " + hex_of(optional.section_alignment) +
                     " is not a multiple of the page size");
        if (optional.image_size == 0 || optional.image_size > kLargestImage)
            fail(optional_offset + offsetof(OptionalHeader64, image_size),
                 "image size " + hex_of(optional.image_size) + " is out of range");
        if (optional.headers_size > optional.image_size || optional.headers_size > bytes_.size())
            fail(optional_offset + offsetof(OptionalHeader64, headers_size),
                 "headers of " + hex_of(optional.headers_size) +
                     " bytes overrun the file or image");
        const std::uint64_t directories = optional_offset + sizeof(OptionalHeader64);
        const std::uint64_t room =
            file.optional_header_size < sizeof(OptionalHeader64)
                ? 0
                : (file.optional_header_size - sizeof(OptionalHeader64)) / sizeof(DataDirectory);
        const std::uint32_t count = std::min<std::uint64_t>(optional.directory_count, room);
        if (count > kDirectoryImport)
            import_directory_ = record_at<DataDirectory>(
                directories + kDirectoryImport * sizeof(DataDirectory), "import directory entry");
        if (count > kDirectoryBaseRelocation)
            relocation_directory_ = record_at<DataDirectory>(
                directories + kDirectoryBaseRelocation * sizeof(DataDirectory),
                "relocation directory entry");
        section_table_ = optional_offset + file.optional_header_size;
        section_count_ = file.section_count;
        pe_.image_base = optional.image_base;
        pe_.image_size = optional.image_size;
        pe_.headers_size = optional.headers_size;
        pe_.entry_point = optional.entry_point;
        pe_.section_alignment = optional.section_alignment;
        entry_offset_ = optional_offset + offsetof(OptionalHeader64, entry_point);
    }

    void read_sections() {
        for (std::uint32_t i = 0; i < section_count_; ++i) {
            const std::uint64_t at = section_table_ + i * sizeof(SectionHeader);
            const auto header = record_at<SectionHeader>(at, "section table");
            Section section;
            section.name.assign(header.name, strnlen(header.name, sizeof header.name));
            section.rva = header.rva;
            section.virtual_size = header.virtual_size != 0 ? header.virtual_size : header.raw_size;
            section.raw_offset = header.raw_offset;
            section.raw_size = std::min(header.raw_size, section.virtual_size);
            section.characteristics = header.characteristics;
            const std::string label = "section " + std::to_string(i) + " '" + section.name + "'";
            if (section.rva < pe_.headers_size || section.rva % pe_.section_alignment != 0)
                fail(at + offsetof(SectionHeader, rva),
                     label + " starts at rva " + hex_of(section.rva) +
                         ", inside the headers or off the section alignment");
            if (std::uint64_t{section.rva} + section.virtual_size > pe_.image_size)
                fail(at + offsetof(SectionHeader, virtual_size),
                     label + " (rva " + hex_of(section.rva) + ", " + hex_of(section.virtual_size) +
                         " bytes) runs past the image's " + hex_of(pe_.image_size) + " bytes");
            if (section.raw_size != 0 &&
                std::uint64_t{section.raw_offset} + section.raw_size > bytes_.size())
                fail(at + offsetof(SectionHeader, raw_offset),
                     label + " (file offset " + hex_of(section.raw_offset) + ", " +
                         hex_of(section.raw_size) + " bytes) lies outside the file of " +
                         hex_of(bytes_.size()) + " bytes");
            for (std::size_t j = 0; j < pe_.sections.size(); ++j) {
                const Section& other = pe_.sections[j];
                if (overlap(section.rva, section.virtual_size, other.rva, other.virtual_size))
                    fail(at, label + " overlaps section '" + other.name + "' in the image");
                if (section.raw_size != 0 && other.raw_size != 0 &&
                    overlap(section.raw_offset, section.raw_size, other.raw_offset, other.raw_size))
                    fail(at + offsetof(SectionHeader, raw_offset),
                         label + " overlaps section '" + other.name + "' in the file");
            }
            pe_.sections.push_back(std::move(section));
        }
    }

    static bool overlap(std::uint64_t a, std::uint64_t a_size, std::uint64_t b,
                        std::uint64_t b_size) {
        return a_size != 0 && b_size != 0 && a < b + b_size && b < a + a_size;
    }

    void check_entry_point() {
        if (pe_.entry_point == 0)
            fail(entry_offset_, "no entry point");
        const Section* section = section_of(pe_.entry_point, 1);
        if (section == nullptr || !section->executable())
            fail(entry_offset_,
                 "entry point rva " + hex_of(pe_.entry_point) + " is not inside a code section");
    }

    const Section* section_of(std::uint64_t rva, std::uint64_t size) const {
        for (const Section& section : pe_.sections)
            if (rva >= section.rva &&
                rva + size <= std::uint64_t{section.rva} + section.virtual_size)
                return &section;
        return nullptr;
    }

    // The file offset of `size` bytes at `rva`, which must come from the
    // file (not the zero-filled tail of a section).
    std::uint64_t file_offset_of(std::uint64_t rva, std::uint64_t size, std::uint64_t cited,
                                 const std::string& what) const {
        for (const Section& section : pe_.sections)
            if (rva >= section.rva && rva + size <= std::uint64_t{section.rva} + section.raw_size)
                return section.raw_offset + (rva - section.rva);
        fail(cited, what + " at rva " + hex_of(rva) + " is not inside any section's file data");
    }

    std::string name_at(std::uint64_t rva, std::uint64_t cited, const std::string& what) const {
        const std::uint64_t offset = file_offset_of(rva, 1, cited, what);
        const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), offset + kLongestName);
        const auto* start = bytes_.data() + offset;
        const auto* nul = std::find(start, bytes_.data() + end, std::uint8_t{0});
        if (nul == bytes_.data() + end)
            fail(offset, what + " has no end within " + std::to_string(kLongestName) + " bytes");
        if (nul == start)
            fail(offset, what + " is empty");
        return std::string(reinterpret_cast<const char*>(start),
                           static_cast<std::size_t>(nul - start));
    }

    void read_imports() {
        if (import_directory_.size == 0)
            return;
        const std::uint64_t cited = pe_offset_ + 4 + sizeof(FileHeader) + sizeof(OptionalHeader64) +
                                    kDirectoryImport * sizeof(DataDirectory);
        for (std::uint64_t index = 0;; ++index) {
            const std::uint64_t rva = import_directory_.rva + index * sizeof(ImportDescriptor);
            const std::uint64_t at =
                file_offset_of(rva, sizeof(ImportDescriptor), cited, "import descriptor");
            const auto descriptor = record_at<ImportDescriptor>(at, "import directory");
            if (descriptor.module_name == 0 && descriptor.address_table == 0)
                return;
            const std::string module = name_at(descriptor.module_name, at, "imported module name");
            const std::uint32_t table =
                descriptor.lookup_table != 0 ? descriptor.lookup_table : descriptor.address_table;
            if (descriptor.address_table == 0)
                fail(at + offsetof(ImportDescriptor, address_table),
                     "imports of " + module + " have no address table");
            read_import_table(module, table, descriptor.address_table, at);
        }
    }

    void read_import_table(const std::string& module, std::uint64_t table_rva,
                           std::uint64_t slot_rva, std::uint64_t cited) {
        for (std::uint64_t index = 0;; ++index) {
            const std::uint64_t entry_rva = table_rva + index * 8;
            const std::uint64_t at =
                file_offset_of(entry_rva, 8, cited, "import lookup entry of " + module);
            const auto entry = record_at<std::uint64_t>(at, "import lookup table");
            if (entry == 0)
                return;
            if (pe_.imports.size() >= kMostImports)
                fail(at, "more than " + std::to_string(kMostImports) + " imports");
            if ((entry & kImportByOrdinal) != 0)
                fail(at, "import by ordinal " + std::to_string(entry & 0xFFFF) + " from " + module +
                             "; the host kernel resolves imports by name");
            if (entry > 0xFFFFFFFFu)
                fail(at, "import lookup entry " + hex_of(entry) + " of " + module + " is no rva");
            const std::uint64_t slot = slot_rva + index * 8;
            const Section* slot_section = section_of(slot, 8);
            if (slot_section == nullptr)
                fail(at, "import address slot at rva " + hex_of(slot) + " is outside the image");
            Import import;
            import.module = module;
            import.name = name_at(entry + 2, at, "import name");
            import.slot_rva = static_cast<std::uint32_t>(slot);
            import.name_offset =
                static_cast<std::uint32_t>(file_offset_of(entry + 2, 1, at, "import name"));
            pe_.imports.push_back(std::move(import));
        }
    }

    void read_relocations() {
        if (relocation_directory_.size == 0)
            return;
        const std::uint64_t cited = pe_offset_ + 4 + sizeof(FileHeader) + sizeof(OptionalHeader64) +
                                    kDirectoryBaseRelocation * sizeof(DataDirectory);
        const std::uint64_t start = file_offset_of(
            relocation_directory_.rva, relocation_directory_.size, cited, "relocation directory");
        const std::uint64_t end = start + relocation_directory_.size;
        for (std::uint64_t at = start; at < end;) {
            const auto block = record_at<RelocationBlock>(at, "relocation block");
            if (end - at < sizeof(RelocationBlock) || block.block_size < sizeof(RelocationBlock) ||
                block.block_size % 2 != 0 || block.block_size > end - at)
                fail(at, "relocation block of " + hex_of(block.block_size) +
                             " bytes does not fit the relocation directory");
            const Section* page = section_of(block.page_rva, 1);
            if (page == nullptr)
                fail(at, "relocation block for rva " + hex_of(block.page_rva) +
                             " is not inside any section");
            for (std::uint64_t e = at + sizeof(RelocationBlock); e < at + block.block_size;
                 e += 2) {
                const auto entry = record_at<std::uint16_t>(e, "relocation block");
                const std::uint16_t type = entry >> 12;
                const std::uint64_t rva = block.page_rva + (entry & 0x0FFFu);
                if (type == kRelocationAbsolute)
                    continue;
                if (type != kRelocationDir64)
                    fail(e, "relocation type " + std::to_string(type) + " at rva " + hex_of(rva) +
                                " is not one x64 images use");
                if (rva + 8 > std::uint64_t{page->rva} + page->virtual_size)
                    fail(e, "relocation at rva " + hex_of(rva) + " runs past section '" +
                                page->name + "'");
                pe_.relocations.push_back(
                    Relocation{static_cast<std::uint32_t>(rva), static_cast<std::uint32_t>(e)});
            }
            at += block.block_size;
        }
    }

    std::string file_;
    std::span<const std::uint8_t> bytes_;
    PeFile pe_;
    std::uint64_t pe_offset_ = 0;
    std::uint64_t section_table_ = 0;
    std::uint32_t section_count_ = 0;
    std::uint64_t entry_offset_ = 0;
    DataDirectory import_directory_{};
    DataDirectory relocation_directory_{};
};

} // namespace

PeFile read_pe(std::string_view file_name, std::span<const std::uint8_t> bytes) {
    return Reader(file_name, bytes).read();
}

} // namespace ldr::pe
