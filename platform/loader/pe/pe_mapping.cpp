// Mapping a PE image: read and check the file, reserve the image's size
// read-write, copy headers and sections, move every 64-bit address by the
// distance from the linked base, fill the import address table, then protect:
// headers read-only, code read+execute, read-only data read-only, data
// read+write.
#include "platform/loader/pe/pe_mapping.h"

#include "platform/loader/pe/kernel_exports.h"
#include "platform/loader/pe/privileged_instructions.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ldr::pe {
namespace {

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::vector<std::uint8_t> read_file(const std::string& path, const std::string& file_name) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LoadError("cannot load driver image '" + file_name + "': cannot read " + path);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size > kLargestImage)
        throw LoadError("cannot load driver image '" + file_name + "': file of " + hex(size) +
                        " bytes is larger than any driver image");
    in.seekg(0);
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    return bytes;
}

std::size_t page_round(std::size_t size) {
    return (size + kPageSize - 1) / kPageSize * kPageSize;
}

} // namespace

std::unique_ptr<PeMapping> PeMapping::map(const std::string& path, const std::string& name) {
    const std::string file_name = std::filesystem::path(path).filename().string();
    const std::vector<std::uint8_t> file = read_file(path, file_name);
    std::unique_ptr<PeMapping> mapping(new PeMapping());
    mapping->pe_ = read_pe(file_name, file);
    mapping->size_ = page_round(mapping->pe_.image_size);
    void* base =
        mmap(nullptr, mapping->size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw LoadError("cannot load driver image '" + file_name + "': no room for " +
                        hex(mapping->size_) + " bytes");
    mapping->base_ = static_cast<std::byte*>(base);
    mapping->copy_sections(file);
    mapping->relocate();
    mapping->bind_imports(file_name);
    mapping->protect(file_name);
    mapping->symbols_ =
        read_link_map(std::filesystem::path(path).replace_extension(".map").string(),
                      mapping->pe_.image_base, mapping->pe_.image_size);
    trap_privileged_instructions();
    const PeMapping* self = mapping.get();
    hk::register_mapped_image(base, mapping->size_, name, file_name,
                              [self](const void* address, hk::MappedSymbol& symbol) {
                                  return self->describe(address, symbol);
                              });
    mapping->registered_ = true;
    return mapping;
}

PeMapping::~PeMapping() {
    if (registered_)
        hk::unregister_mapped_image(base_);
    if (base_ != nullptr)
        munmap(base_, size_);
}

void PeMapping::copy_sections(std::span<const std::uint8_t> file) {
    std::memcpy(base_, file.data(), pe_.headers_size);
    for (const Section& section : pe_.sections)
        if (section.raw_size != 0)
            std::memcpy(base_ + section.rva, file.data() + section.raw_offset, section.raw_size);
}

void PeMapping::relocate() {
    const std::uint64_t delta = reinterpret_cast<std::uint64_t>(base_) - pe_.image_base;
    for (const Relocation& relocation : pe_.relocations) {
        std::uint64_t value;
        std::memcpy(&value, base_ + relocation.rva, sizeof value);
        value += delta;
        std::memcpy(base_ + relocation.rva, &value, sizeof value);
    }
}

void PeMapping::bind_imports(const std::string& file_name) {
    for (const Import& import : pe_.imports) {
        const void* target = kernel_export(import.module, import.name);
        if (target == nullptr)
            throw LoadError(
                "cannot load driver image '" + file_name + "': offset " + hex(import.name_offset) +
                ": imports " + import.name + " from " + import.module +
                (kernel_module(import.module) ? ", which the host kernel does not export"
                                              : ", a module the host kernel does not provide"));
        const auto address = reinterpret_cast<std::uint64_t>(target);
        std::memcpy(base_ + import.slot_rva, &address, sizeof address);
    }
}

void PeMapping::protect(const std::string& file_name) {
    auto set = [&](std::size_t offset, std::size_t length, int protection) {
        if (length != 0 && mprotect(base_ + offset, page_round(length), protection) != 0)
            throw LoadError("cannot load driver image '" + file_name + "': protecting rva " +
                            hex(offset) + " failed");
    };
    // Everything not a section (headers, gaps) is read-only.
    set(0, size_, PROT_READ);
    for (const Section& section : pe_.sections) {
        int protection = PROT_READ;
        if (section.executable())
            protection |= PROT_EXEC;
        if (section.writable())
            protection |= PROT_WRITE;
        set(section.rva, section.virtual_size, protection);
    }
}

const Section* PeMapping::section_of(std::uint32_t rva) const {
    for (const Section& section : pe_.sections)
        if (rva >= section.rva && rva < section.rva + section.virtual_size)
            return &section;
    return nullptr;
}

void* PeMapping::entry() const {
    return base_ + pe_.entry_point;
}

void* PeMapping::find_symbol(std::string_view name) const {
    for (const MapSymbol& symbol : symbols_)
        if (symbol.name == name)
            return base_ + symbol.rva;
    return nullptr;
}

std::span<std::byte> PeMapping::variable_room(std::string_view name) const {
    for (const MapSymbol& symbol : symbols_) {
        if (symbol.name != name)
            continue;
        const Section* section = section_of(symbol.rva);
        if (symbol.room == 0 || section == nullptr || section->executable())
            return {};
        return {base_ + symbol.rva, symbol.room};
    }
    return {};
}

bool PeMapping::describe(const void* address, hk::MappedSymbol& symbol) const {
    const auto* at = static_cast<const std::byte*>(address);
    if (at < base_ || at >= base_ + size_)
        return false;
    const auto rva = static_cast<std::uint32_t>(at - base_);
    auto after = std::upper_bound(symbols_.begin(), symbols_.end(), rva,
                                  [](std::uint32_t r, const MapSymbol& s) { return r < s.rva; });
    if (after == symbols_.begin())
        return false;
    const MapSymbol& found = *std::prev(after);
    const Section* section = section_of(found.rva);
    if (section == nullptr || section != section_of(rva))
        return false;
    symbol.name = found.name;
    symbol.start = base_ + found.rva;
    symbol.size = found.room;
    symbol.data = !section->executable();
    return true;
}

} // namespace ldr::pe
