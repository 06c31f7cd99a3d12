// tvcard's session commands: trace (the bus trace recorded while on), log
// (the drivers' DebugLevel and the echo of their output) and faults (a fault
// plan armed mid-session).
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/fault_report.h"
#include "app/tvcard/commands/fault_warnings.h"
#include "app/tvcard/commands/session.h"

#include "app/machine/fault_arming.h"
#include "card/faults/fault_plan_json.h"
#include "card/trace/trace_writers_file.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvcard {

namespace {

std::string on_off(bool on) {
    return on ? "on" : "off";
}

std::string count_text(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "plimtor (tuner) and vandik (crossbar)", with each one's level before it
// ("1 in plimtor (tuner) and ...") when asked.
std::string drivers_text(const std::vector<machine::DriverDebugLevel>& levels, bool with_levels) {
    std::string text;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0)
            text += i + 1 == levels.size() ? " and " : ", ";
        if (with_levels)
            text += std::to_string(levels[i].level) + " in ";
        text += levels[i].image + " (" + levels[i].function + ")";
    }
    return text;
}

bool all_silent(const std::vector<machine::DriverDebugLevel>& levels) {
    for (const machine::DriverDebugLevel& level : levels)
        if (level.level >= 0)
            return false;
    return true;
}

} // namespace

Output Session::trace(const TraceCommand& command) {
    const card::TraceRecorder& card_trace = machine_.card().trace();
    Output out;
    switch (command.action) {
    case TraceCommand::Action::On:
        trace_recording_.start(card_trace);
        break;
    case TraceCommand::Action::Off:
        trace_recording_.stop(card_trace);
        break;
    case TraceCommand::Action::Show:
    case TraceCommand::Action::Save:
        break;
    }
    const TraceRecording::Counts counts = trace_recording_.counts(card_trace);
    const std::size_t transactions = counts.transactions;
    const std::size_t gpio = counts.gpio;
    out.json = {{"command", "trace"},
                {"recording", trace_recording_.on()},
                {"transactions", transactions},
                {"gpio_operations", gpio}};
    const std::string contents = count_text(transactions, "I2C transaction", "I2C transactions") +
                                 " and " + count_text(gpio, "GPIO operation", "GPIO operations");
    if (command.action == TraceCommand::Action::Save) {
        try {
            trace_recording_.save(command.file, machine_.card());
        } catch (const card::TraceFileError& error) {
            throw CommandError(error.what(),
                               "Name a writable file ending in .txt (for people), .jsonl (for "
                               "programs) or .vcd (for waveform viewers).");
        }
        out.json["file"] = command.file;
        out.text = "Wrote the bus trace (" + contents + ") to " + command.file + ".\n";
        return out;
    }
    out.text = "Bus trace recording is " + on_off(trace_recording_.on()) + "; " + contents +
               " recorded so far.\n";
    return out;
}

// A level of 0 or more is asked for to see the messages, so it switches the
// echo on as well; -1 silences the drivers whatever the echo.
Output Session::log(const LogCommand& command) {
    if (command.level) {
        machine_.set_debug_level(*command.level);
        if (*command.level >= 0)
            controls_.log->store(true);
    }
    if (command.on)
        controls_.log->store(*command.on);
    const bool on = controls_.log->load();
    const std::vector<machine::DriverDebugLevel> levels = machine_.debug_levels();

    Output out;
    nlohmann::json by_function = nlohmann::json::object();
    for (const machine::DriverDebugLevel& level : levels)
        by_function[level.function] = level.level;
    out.json = {{"command", "log"}, {"on", on}, {"debug_level", by_function}};
    if (command.level)
        out.json["set"] = *command.level;
    if (levels.empty()) {
        if (command.level)
            throw CommandError("no driver image is loaded, so there is no DebugLevel to set");
        out.text = "No driver image is loaded; the drivers' debug output is " + on_off(on) + ".\n";
        return out;
    }
    if (command.level)
        out.text = "Set DebugLevel to " + std::to_string(*command.level) + " in " +
                   drivers_text(levels, false);
    else
        out.text = "DebugLevel is " + drivers_text(levels, true);
    out.text += ". The drivers' debug output on standard error is " + on_off(on);
    if (all_silent(levels) && on)
        out.text += ", but at DebugLevel -1 they print nothing; 'log 0' shows their trace lines "
                    "and errors, 'log 1' the details too";
    else if (all_silent(levels))
        out.text += "; at DebugLevel -1 they print nothing anyway";
    else if (!on)
        out.text += "; 'log on' shows their messages again";
    out.text += ".\n";
    return out;
}

Output Session::faults(const FaultsCommand& command) {
    Output out;
    card::Card& card = machine_.card();
    if (command.action == FaultsCommand::Action::Load) {
        card::FaultPlan plan = read_fault_plan(command.file);
        try {
            machine::apply_fault_plan(card, plan);
        } catch (const std::invalid_argument& error) {
            throw CommandError(std::string("the fault plan cannot be armed: ") + error.what(),
                               "Correct the fault plan file.");
        }
        controls_.faults_armed = true;
        nlohmann::json faults = nlohmann::json::array();
        out.text = "Armed the fault plan '" + command.file + "' (" +
                   count_text(plan.faults.size(), "fault", "faults") + "), counting from now:\n";
        for (const card::Fault& fault : plan.faults) {
            faults.push_back(card::describe_fault(fault));
            out.text += "  " + card::describe_fault(fault) + "\n";
        }
        const std::vector<FaultWarning> warnings = fault_plan_warnings(plan, machine_);
        for (const FaultWarning& warning : warnings)
            out.text += "Warning: " + warning.text + "\n";
        out.json = {{"command", "faults"}, {"armed", true}, {"plan", command.file}};
        out.json["faults"] = faults;
        out.json["warnings"] = warnings_json(warnings);
        return out;
    }
    if (!controls_.faults_armed) {
        out.json = {{"command", "faults"}, {"armed", false}};
        out.text = "No fault plan is armed; 'faults load FILE.json' arms one.\n";
        return out;
    }
    std::vector<card::FiredFault> fired = machine::fired_faults(card);
    out.json = {{"command", "faults"}, {"faults_fired", fired_json(fired)}};
    if (command.action == FaultsCommand::Action::Clear) {
        machine::clear_fault_plan(card);
        controls_.faults_armed = false;
        out.json["armed"] = false;
        out.text = "Disarmed the fault plan; " + fired_text(fired);
        return out;
    }
    out.json["armed"] = true;
    out.text = fired_text(fired);
    out.text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out.text[0])));
    return out;
}

} // namespace tvcard
