// One load of a PE32+ kernel image: a private mapping at an address of its
// own (so every load starts from the image's initial data), with its base
// relocations applied, its imports bound to the host kernel's exports and
// each section given its own protection. Its range and symbols are made
// known to the host kernel, which names the image in pool, debug and bug
// check reports.
#pragma once

#include "platform/loader/pe/link_map.h"
#include "platform/loader/pe/pe_reader.h"
#include "platform/kernel/pool/pool_image_names.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ldr::pe {

class PeMapping {
  public:
    // Throws LoadError naming the file, the offset and the fault.
    static std::unique_ptr<PeMapping> map(const std::string& path, const std::string& name);
    ~PeMapping();
    PeMapping(const PeMapping&) = delete;
    PeMapping& operator=(const PeMapping&) = delete;

    void* base() const { return base_; }
    std::size_t size() const { return size_; }
    void* entry() const;
    bool has_symbols() const { return !symbols_.empty(); }

    // A symbol of the link map by name, or null.
    void* find_symbol(std::string_view name) const;
    // The bytes of a variable's own section (the variable and its padding),
    // or an empty span when the map does not give it one.
    std::span<std::byte> variable_room(std::string_view name) const;
    bool describe(const void* address, hk::MappedSymbol& symbol) const;

  private:
    PeMapping() = default;
    void copy_sections(std::span<const std::uint8_t> file);
    void relocate();
    void bind_imports(const std::string& file_name);
    void protect(const std::string& file_name);
    const Section* section_of(std::uint32_t rva) const;

    PeFile pe_;
    std::vector<MapSymbol> symbols_;
    std::byte* base_ = nullptr;
    std::size_t size_ = 0;
    bool registered_ = false;
};

} // namespace ldr::pe
