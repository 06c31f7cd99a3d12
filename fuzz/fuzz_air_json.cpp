// Air descriptions come from files: the reader must refuse what is not one
// with a message, and what it accepts must write out and read back.
#include "card/air/air_json.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    card::Air air;
    try {
        air = card::parse_air_json(text, "fuzz");
    } catch (const card::AirFileError&) {
        return 0;
    }
    const std::string written = card::air_to_json(air);
    try {
        card::parse_air_json(written, "written");
    } catch (const card::AirFileError& error) {
        fuzzcheck::fail("a written air description does not read back",
                        error.what() + ("\n" + written));
    }
    return 0;
}
