// tvcard run SCRIPT reads a file a user (or anyone who hands them one) wrote:
// any text must either become a checked script or be refused with a usage
// error naming the script and, for a bad line, its number. Each line the
// reader accepts keeps its number and its words.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/shell/script.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    std::istringstream in(text);
    try {
        const tvcard::Script script = tvcard::parse_script(in, "fuzz.txt");
        std::size_t previous = 0;
        for (const tvcard::ScriptLine& line : script.lines) {
            fuzzcheck::require(line.number > previous, "script lines out of order");
            fuzzcheck::require(!line.text.empty(), "an accepted line without words");
            previous = line.number;
        }
    } catch (const tvcard::UsageError& error) {
        fuzzcheck::require(std::string_view(error.what()).rfind("fuzz.txt:", 0) == 0,
                           "a refusal that does not name the script and line", error.what());
    }
    return 0;
}
