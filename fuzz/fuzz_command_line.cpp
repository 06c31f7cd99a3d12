// tvcard's command line, its arguments split at NUL bytes: any list of
// arguments is either a plan to run or a usage error with its exit status.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/options.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::string> arguments;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(bytes[i]);
        }
    }
    if (!current.empty())
        arguments.push_back(current);
    try {
        tvcard::parse_command_line(arguments);
    } catch (const tvcard::UsageError& error) {
        fuzzcheck::require(error.exit_code() == tvcard::kExitUsage,
                           "a usage error with another exit status", error.what());
        fuzzcheck::require(*error.what() != '\0', "a usage error without words");
    }
    return 0;
}
