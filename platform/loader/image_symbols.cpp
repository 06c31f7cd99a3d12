// Looking up an image's own symbols the way a kernel debugger does: by name,
// in that image only, with the symbol's type and size from its symbol table.
#include "platform/loader/image.h"
#include "platform/loader/pe/pe_mapping.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ldr {
namespace {

struct SymbolInfo {
    const ElfW(Sym) * entry = nullptr;
    const link_map* owner = nullptr;
};

SymbolInfo describe(const void* address) {
    SymbolInfo info;
    Dl_info dl{};
    void* extra = nullptr;
    if (dladdr1(address, &dl, &extra, RTLD_DL_SYMENT) != 0)
        info.entry = static_cast<const ElfW(Sym)*>(extra);
    extra = nullptr;
    if (dladdr1(address, &dl, &extra, RTLD_DL_LINKMAP) != 0)
        info.owner = static_cast<const link_map*>(extra);
    return info;
}

// A PE image's map gives a variable's section, whose size the assembler
// rounds up to the section alignment (16 bytes).
std::size_t pe_padded(std::size_t size) {
    return (size + 15) / 16 * 16;
}

bool fits(std::int64_t value, std::size_t bytes) {
    if (bytes >= 8)
        return true;
    const int bits = static_cast<int>(bytes * 8);
    const std::int64_t low = -(std::int64_t{1} << (bits - 1));
    const std::int64_t high = (std::int64_t{1} << bits) - 1; // unsigned values fit too
    return value >= low && value <= high;
}

} // namespace

void* Image::find_symbol(std::string_view symbol) const {
    if (pe_ != nullptr)
        return pe_->find_symbol(symbol);
    if (handle_ == nullptr)
        return nullptr;
    std::string name(symbol);
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr)
        return nullptr;
    // dlsym also searches what the image links against (the host kernel);
    // only the image's own definitions count.
    if (describe(address).owner != link_map_)
        return nullptr;
    return address;
}

void* Image::variable_address(std::string_view symbol, std::size_t size) {
    std::span<std::byte> bytes = variable_bytes(symbol);
    // A PE image's variable is known by its section, padding included.
    if (pe_ != nullptr ? bytes.size() < size || bytes.size() > pe_padded(size)
                       : bytes.size() != size)
        throw LoadError("image '" + name_ + "': variable '" + std::string(symbol) + "' is " +
                        std::to_string(bytes.size()) + " bytes, not " + std::to_string(size));
    return bytes.data();
}

std::span<std::byte> Image::variable_bytes(std::string_view symbol) {
    if (pe_ != nullptr) {
        if (!pe_->has_symbols())
            throw LoadError("image '" + name_ + "' has no variable '" + std::string(symbol) +
                            "': no link map beside " + path_);
        std::span<std::byte> room = pe_->variable_room(symbol);
        if (room.empty())
            throw LoadError("image '" + name_ + "' has no variable '" + std::string(symbol) + "'");
        return room;
    }
    void* address = find_symbol(symbol);
    if (address == nullptr)
        throw LoadError("image '" + name_ + "' has no variable '" + std::string(symbol) + "'");
    SymbolInfo info = describe(address);
    if (info.entry == nullptr || ELF64_ST_TYPE(info.entry->st_info) != STT_OBJECT)
        throw LoadError("image '" + name_ + "': '" + std::string(symbol) + "' is not a variable");
    return {static_cast<std::byte*>(address), static_cast<std::size_t>(info.entry->st_size)};
}

// The variable's own section is its alone: the value goes in its low bytes,
// sign-extended over at most eight, the rest being the section's padding.
void Image::apply_to_pe(const VariableSetting& setting) {
    std::span<std::byte> room = variable_bytes(setting.name);
    const std::size_t width = std::min<std::size_t>(room.size(), 8);
    if (!fits(setting.value, width))
        throw LoadError("image '" + name_ + "': value " + std::to_string(setting.value) +
                        " does not fit in the " + std::to_string(width) + "-byte variable '" +
                        setting.name + "'");
    std::memcpy(room.data(), &setting.value, width);
}

void Image::apply(const LoadOptions& options) {
    for (const VariableSetting& setting : options.variables) {
        if (pe_ != nullptr) {
            apply_to_pe(setting);
            continue;
        }
        std::span<std::byte> bytes = variable_bytes(setting.name);
        if (bytes.size() != 1 && bytes.size() != 2 && bytes.size() != 4 && bytes.size() != 8)
            throw LoadError("image '" + name_ + "': variable '" + setting.name + "' is " +
                            std::to_string(bytes.size()) + " bytes, not an integer");
        if (!fits(setting.value, bytes.size()))
            throw LoadError("image '" + name_ + "': value " + std::to_string(setting.value) +
                            " does not fit in the " + std::to_string(bytes.size()) +
                            "-byte variable '" + setting.name + "'");
        // The host is little-endian: the low bytes carry the value.
        std::memcpy(bytes.data(), &setting.value, bytes.size());
    }
}

} // namespace ldr
