// Parsing of the session's own commands: shell, trace, log and faults.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands.h"

namespace tvcard {

namespace {

const char* kTraceUsage = "Write it as: trace [on|off|save FILE.txt|.jsonl|.vcd]";
const char* kLogUsage = "Write it as: log [on|off]";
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

LogCommand parse_log(const std::vector<std::string>& words) {
    if (words.size() == 1)
        return LogCommand{};
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
        throw UsageError("log takes on or off", kLogUsage);
    return LogCommand{words[1] == "on"};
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
