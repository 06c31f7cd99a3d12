// A driver image file is outside input: the PE reader must refuse anything
// malformed with a message naming the file and an offset, and whatever it
// accepts must be safe to map: every section inside the image and the file,
// every relocation and import slot inside a section, the entry point in code.
#include "fuzz/fuzz_check.h"
#include "platform/loader/pe/pe_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool inside(std::uint64_t rva, std::uint64_t size, const ldr::pe::PeFile& pe) {
    for (const ldr::pe::Section& section : pe.sections)
        if (rva >= section.rva && rva + size <= std::uint64_t{section.rva} + section.virtual_size)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    ldr::pe::PeFile pe;
    try {
        pe = ldr::pe::read_pe("fuzz.sys", {bytes, size});
    } catch (const ldr::LoadError& error) {
        const std::string message = error.what();
        fuzzcheck::require(message.rfind("cannot load driver image 'fuzz.sys': offset 0x", 0) == 0,
                           "a refusal that names no offset", message);
        return 0;
    }
    fuzzcheck::require(pe.image_size <= ldr::pe::kLargestImage, "an image past the limit");
    fuzzcheck::require(pe.headers_size <= size, "headers past the file");
    for (const ldr::pe::Section& section : pe.sections) {
        fuzzcheck::require(std::uint64_t{section.rva} + section.virtual_size <= pe.image_size,
                           "a section past the image", section.name);
        fuzzcheck::require(section.raw_size <= section.virtual_size, "more file than image",
                           section.name);
        fuzzcheck::require(section.raw_size == 0 ||
                               std::uint64_t{section.raw_offset} + section.raw_size <= size,
                           "a section past the file", section.name);
    }
    fuzzcheck::require(inside(pe.entry_point, 1, pe), "an entry point outside the sections");
    for (const ldr::pe::Relocation& relocation : pe.relocations)
        fuzzcheck::require(inside(relocation.rva, 8, pe), "a relocation outside its section");
    for (const ldr::pe::Import& import : pe.imports)
        fuzzcheck::require(inside(import.slot_rva, 8, pe) && !import.name.empty() &&
                               import.name_offset < size,
                           "an import slot outside the sections", import.name);
    return 0;
}
