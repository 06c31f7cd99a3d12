// tvcard's command line: the global options, wherever they stand, and the
// words of the command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

struct GlobalOptions {
    std::optional<std::string> registry;      // --registry FILE.reg (the tuner's)
    std::optional<std::string> xbar_registry; // --xbar-registry FILE.reg (the crossbar's)
    std::optional<std::string> store;         // --store DIR (an installed device store)
    std::optional<std::string> air;           // --air FILE.json
    std::optional<std::int64_t> debug_level;
    std::optional<std::uint64_t> schedule_seed; // --schedule-seed N (0: the ready order)
    std::optional<std::string> trace;           // --trace FILE.txt|.jsonl
    std::optional<std::string> faults;          // --faults FILE.json (a fault plan)
    bool faults_after_boot = false;             // arm it once the devices run, not before they load
    bool json = false;
    bool csv = false; // the command's table as CSV (caps, status, scan, watch, xbar)
    bool realtime = false;
    // --images so|windows[=DIR]: which kind of driver image runs, and from where
    std::optional<std::string> images;
    bool help = false;
    bool version = false;            // --version, -V
    std::optional<std::string> card; // --card NAME (a card profile)
    bool strict = false;             // failed bus transfers fail the run
};

struct CommandLine {
    GlobalOptions options;
    std::vector<std::string> command; // the command's name and its own arguments
};

// Throws UsageError for a missing or malformed value or an option given
// twice. Words that are not global options are the command's; "--" ends the
// global options and is passed on, so that it ends the command's as well.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// Whether `word` is one of the global options (with or without "=value").
bool is_global_option(const std::string& word);

} // namespace tvcard
