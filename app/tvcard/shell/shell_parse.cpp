// Parsing of the session's own commands: shell, trace, log and faults.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"

#include <string>

namespace tvcard {

namespace {

const char* kTraceUsage = "Write it as: trace [on|off|save FILE.txt|.jsonl|.vcd]";
const char* kLogUsage =
    "Write it as: log [on|off|LEVEL], LEVEL one of -1 (the drivers print nothing), 0 (trace "
    "lines and errors), 1 (also the tuner's details and the crossbar's warnings) or 2 (also "
    "the crossbar's trace lines).";
const char* kFaultsUsage = "Write it as: faults [load FILE.json|clear]";

TraceCommand parse_trace(const std::vector<std::string>& words) {
    TraceCommand trace;
    if (words.size() == 1)
        return trace;
    const std::string& action = words[1];
    if (action == "save") {
        if (words.size() != 3)
            throw UsageError("trace save needs one FILE", kTraceUsage);
        trace.action = TraceCommand::Action::Save;
        trace.file = words[2];
        return trace;
    }
    if (action != "on" && action != "off")
        throw UsageError("unknown trace action '" + action + "'", kTraceUsage);
    if (words.size() != 2)
        throw UsageError("trace " + action + " takes no more arguments", kTraceUsage);
    trace.action = action == "on" ? TraceCommand::Action::On : TraceCommand::Action::Off;
    return trace;
}

// The levels the drivers know: below -1 is as silent as -1, and above 2
// nothing more prints, so those are refused as likely typing errors.
std::optional<std::int32_t> log_level_of(const std::string& word) {
    for (const char* level : {"-1", "0", "1", "2"})
        if (word == level)
            return std::stoi(word);
    return std::nullopt;
}

LogCommand parse_log(const std::vector<std::string>& words) {
    LogCommand log;
    if (words.size() == 1)
        return log;
    if (words.size() != 2)
        throw UsageError("log takes one value, on, off or a level", kLogUsage);
    const std::string& value = words[1];
    if (value == "on" || value == "off")
        log.on = value == "on";
    else if (!(log.level = log_level_of(value)))
        throw UsageError("log takes on, off or a level -1, 0, 1 or 2, not '" + value + "'",
                         kLogUsage);
    return log;
}

FaultsCommand parse_faults(const std::vector<std::string>& words) {
    FaultsCommand faults;
    if (words.size() == 1)
        return faults;
    const std::string& action = words[1];
    if (action == "load") {
        if (words.size() != 3)
            throw UsageError("faults load needs one FILE.json", kFaultsUsage);
        faults.action = FaultsCommand::Action::Load;
        faults.file = words[2];
        return faults;
    }
    if (action != "clear")
        throw UsageError("unknown faults action '" + action + "'", kFaultsUsage);
    if (words.size() != 2)
        throw UsageError("faults clear takes no more arguments", kFaultsUsage);
    faults.action = FaultsCommand::Action::Clear;
    return faults;
}

} // namespace

std::optional<Command> parse_session_command(const std::vector<std::string>& words) {
    const std::string& name = words.at(0);
    if (name == "shell") {
        if (words.size() != 1)
            throw UsageError("shell takes no arguments",
                             "Write it as: tvcard [global options] shell");
        return ShellCommand{};
    }
    if (name == "trace")
        return parse_trace(words);
    if (name == "log")
        return parse_log(words);
    if (name == "faults")
        return parse_faults(words);
    return std::nullopt;
}

bool is_session_command(const Command& command) {
    return std::holds_alternative<TraceCommand>(command) ||
           std::holds_alternative<LogCommand>(command) ||
           std::holds_alternative<FaultsCommand>(command);
}

} // namespace tvcard
