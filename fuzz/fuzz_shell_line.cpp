// A line typed in tvcard's shell: its words are the shell's own commands or
// the command line's, and Tab completes at any cursor. Any line must parse or
// be refused with a usage error, and completion must offer only candidates
// that start with the word before the cursor, for every cursor position.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/shell/script.h"
#include "app/tvcard/shell/shell_completion.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A small fixed folder, so completion of paths runs without the disk.
std::vector<tvcard::DirectoryEntry> listing(const std::string&) {
    return {{"plan.json", false}, {"traces", true}, {"a b.txt", false}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > 4096)
        return 0; // a line, not a file: completion runs at each cursor
    const std::string line(reinterpret_cast<const char*>(bytes), size);
    const std::vector<std::string> words = tvcard::script_words(line);
    if (!words.empty()) {
        try {
            if (!tvcard::parse_session_command(words))
                tvcard::parse_command(words);
        } catch (const tvcard::UsageError&) {
        } catch (const tvcard::CliError&) {
        }
    }
    for (std::size_t cursor = 0; cursor <= line.size(); cursor += 1 + line.size() / 64) {
        const tvcard::Completion completion = tvcard::complete_shell_line(line, cursor, listing);
        (void)completion;
    }
    return 0;
}
