// INF files are what the installer reads from its current directory: the
// reader and the AddReg parser must refuse anything malformed with a message
// and a line, never read past what they were given.
#include "fuzz/fuzz_check.h"
#include "platform/win32/inf_addreg.h"
#include "platform/win32/inf_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    auto inf = win32host::parse_inf_text(text);
    if (!inf)
        return 0;
    for (const win32host::InfSection& section : inf->sections()) {
        fuzzcheck::require(inf->section(section.name) != nullptr, "a section not found by name",
                           section.name);
        for (const win32host::InfLine& line : section.lines)
            (void)win32host::parse_addreg_line(line);
    }
    return 0;
}
