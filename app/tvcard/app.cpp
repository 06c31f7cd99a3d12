#include "app/tvcard/app.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/commands/card_warnings.h"
#include "app/tvcard/commands/demod_trace.h"
#include "app/tvcard/commands/fault_report.h"
#include "app/tvcard/commands/fault_warnings.h"
#include "app/tvcard/output/line_folding.h"
#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_text.h"
#include "app/tvcard/options.h"
#include "app/tvcard/output/checked_stdout.h"
#include "app/tvcard/output/live_output.h"
#include "app/tvcard/output/progress_console.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/shell/script.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/shell/shell.h"
#include "app/tvcard/version.h"

#include "app/machine/store_devices.h"
#include "app/machine/fault_arming.h"
#include "card/faults/fault_plan_json.h"
#include "card/trace/trace_writers_file.h"
#include "platform/loader/image.h"
#include "platform/win32/device_store.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace tvcard {

namespace {

// What one invocation will do, settled before the machine boots.
struct Plan {
    GlobalOptions options;
    Command command;
    std::optional<Script> script;
    std::optional<card::FaultPlan> faults;
};

void print_error(std::ostream& err, const std::string& message, const std::string& hint) {
    err << "tvcard: " << message << "\n";
    if (!hint.empty())
        err << "  " << hint << "\n";
}

// What a program reading --json gets for a failure: the message, the hint and
// the exit status, over whatever the command had found by then.
nlohmann::json failure_json(nlohmann::json partial, const std::string& message,
                            const std::string& hint, int exit_status) {
    nlohmann::json doc = partial.is_object() ? std::move(partial) : nlohmann::json::object();
    // A script's failing line keeps its own record under "error".
    if (!doc.contains("error"))
        doc["error"] = message;
    if (!hint.empty())
        doc["hint"] = hint;
    doc["exit_status"] = exit_status;
    return doc;
}

// Whether the words ask for --json, before anything else is read: a command
// line that does not parse still answers a program in JSON. With --csv as
// well the form is in doubt, and the answer stays in words.
bool wants_json(const std::vector<std::string>& arguments) {
    bool json = false;
    for (const std::string& word : arguments) {
        if (word == "--")
            break;
        if (word == "--csv")
            return false;
        json = json || word == "--json";
    }
    return json;
}

// The words were printed as they came; a write that failed is an error, a
// reader that went away an end without a word.
int checked_status(std::ostream& out, std::ostream& err, int status) {
    switch (write_state(out)) {
    case WriteState::Fine:
        return status;
    case WriteState::ReaderGone:
        return kExitReaderGone;
    case WriteState::Failed:
        print_error(err, "cannot write to standard output: " + write_failure_text(out),
                    "Send the output where it can be written (a file on a disk with room, a "
                    "pipe).");
        return kExitFailure;
    }
    return status;
}

// The drivers' output exactly as the debugger gets it; breaks and assertions
// in words, since no debugger is attached to stop at them. The session's
// "log off" silences it.
// With a folder (a terminal), runs of identical lines are folded; breaks and
// assertions end a run first.
hk::DebugSink debug_echo(std::ostream& err, std::shared_ptr<std::atomic<bool>> shown,
                         std::shared_ptr<LineFolder> folder) {
    auto lock = std::make_shared<std::mutex>();
    return [&err, lock, shown, folder](const hk::DebugRecord& record) {
        if (!shown->load())
            return;
        std::lock_guard guard(*lock);
        if (folder && record.kind == hk::DebugRecordKind::Print) {
            folder->write(record.text);
            return;
        }
        if (folder)
            folder->flush();
        switch (record.kind) {
        case hk::DebugRecordKind::Print:
            err << record.text;
            break;
        case hk::DebugRecordKind::Break:
            err << "[" << record.image << ": break into the debugger; none attached, going on]\n";
            break;
        case hk::DebugRecordKind::Assert:
            err << "[" << record.image << ": assertion failed at " << record.file << " line "
                << record.line << ": " << record.text << "]\n";
            break;
        }
        err.flush();
    };
}

// Makes sure the trace can be written before anything runs, so a long
// session does not end in a lost trace. The file is written again at the end.
// A name of no known format is a usage error; a file that cannot be written
// fails like every other output file.
void check_trace_file(const std::string& path) {
    const char* hint = "Name a writable file ending in .txt (for people), .jsonl (for "
                       "programs) or .vcd (for waveform viewers).";
    try {
        card::write_trace(path, card::TraceRecorder{});
    } catch (const card::TraceFileError& error) {
        if (!card::trace_format_for(path))
            throw UsageError(error.what(), hint);
        throw CommandError(error.what(), hint);
    }
}

// --csv prints one table: only for commands that have one, and not with --json.
void check_output_form(const GlobalOptions& options, const Command& command,
                       const std::vector<std::string>& words) {
    if (!options.csv)
        return;
    if (options.json)
        throw UsageError("--csv and --json cannot be given together",
                         "Choose one: --json for programs that read JSON, --csv for tables.");
    if (!has_csv_table(command))
        throw UsageError(
            "'" + words.front() + "' has no table to give as CSV",
            "--csv works with the commands that print a table: " + csv_command_names() + ".");
}

// --help alone is the overview; after a command (or a help subject), that
// command's page.
HelpCommand help_request(const std::vector<std::string>& words) {
    if (words.empty())
        return HelpCommand{};
    if (words[0] == "help")
        return words.size() == 1 ? HelpCommand{"help"}
                                 : std::get<HelpCommand>(parse_command(words));
    check_help_subject(words[0]);
    return HelpCommand{words[0]};
}

// A command written wrongly also points to its page.
Command parse_with_pointer(const std::vector<std::string>& words) {
    try {
        return parse_command(words);
    } catch (const UsageError& error) {
        if (words.empty() || words[0] == "help" || !help::find_command_page(words[0]))
            throw;
        std::string hint = error.hint();
        hint += (hint.empty() ? "" : "\n  ") + std::string("Run 'tvcard help ") + words[0] +
                "' for its options and examples.";
        throw UsageError(error.what(), hint);
    }
}

// A settings file that is not there yet: point to the command that makes one.
void check_settings_file(const std::optional<std::string>& file, const char* option,
                         const char* export_words) {
    std::error_code error;
    if (!file || std::filesystem::exists(*file, error))
        return;
    throw UsageError(std::string(option) + " " + *file + ": the file does not exist",
                     "Make a starter file to edit with: tvcard " + std::string(export_words) +
                         *file +
                         " (the device's driver key as the built-in card has it), or "
                         "leave out " +
                         option + " to use the built-in card.");
}

const machine::CardProfile& card_profile_of(const GlobalOptions& options) {
    const std::string name =
        options.card ? *options.card : std::string(machine::kDefaultCardProfile);
    if (const machine::CardProfile* profile = machine::find_card_profile(name))
        return *profile;
    std::string names;
    for (const machine::CardProfile& profile : machine::card_profiles())
        names += (names.empty() ? "" : ", ") + profile.name;
    throw UsageError("--card names no card this tvcard knows: '" + name + "'",
                     "The cards are " + names + " (tvcard help card).");
}

Plan plan_of(const std::vector<std::string>& arguments) {
    CommandLine line = parse_command_line(arguments);
    Plan plan{line.options, HelpCommand{}, std::nullopt, std::nullopt};
    if (line.options.version)
        return plan;
    if (line.options.help) {
        plan.command = help_request(line.command);
        return plan;
    }
    plan.command = parse_with_pointer(line.command);
    if (is_session_command(plan.command))
        throw UsageError(line.command[0] + " is a command of the shell and of scripts",
                         "Use it in 'tvcard shell' or a script; on the command line --trace, "
                         "--debug-level and --faults do the same for the whole run.");
    if (!std::holds_alternative<HelpCommand>(plan.command))
        check_output_form(plan.options, plan.command, line.command);
    if (auto* run = std::get_if<RunCommand>(&plan.command))
        plan.script = read_script(run->script);
    if (plan.options.trace)
        check_trace_file(*plan.options.trace);
    if (!std::holds_alternative<RegistryExportCommand>(plan.command)) {
        check_settings_file(plan.options.registry, "--registry", "registry export ");
        check_settings_file(plan.options.xbar_registry, "--xbar-registry",
                            "registry export --crossbar ");
    }
    if (plan.options.faults_after_boot && !plan.options.faults)
        throw UsageError("--faults-after-boot needs --faults FILE.json",
                         "Name the fault plan to arm with --faults.");
    if (plan.options.faults)
        plan.faults = read_fault_plan(*plan.options.faults);
    card_profile_of(plan.options);
    return plan;
}

// The named store; else the host's own store once the card is installed
// there (the tuner is), so tvcard boots what alvenor installed.
std::optional<std::filesystem::path> store_in_force(const GlobalOptions& options) {
    if (options.store)
        return std::filesystem::path(*options.store);
    std::filesystem::path host_store = win32host::default_device_store_dir();
    std::error_code error;
    if (!std::filesystem::exists(host_store / "devices.json", error))
        return std::nullopt;
    if (!machine::find_installed(host_store, "plimtor"))
        return std::nullopt;
    return host_store;
}

// A run that writes no trace and shows no count of it reads the trace only
// for what came since its own marks (a channel of a scan since it was tuned,
// a watch since its last poll), and those readers keep what they will read
// (card::TraceKeep); failed transfers are tallied as they happen. A ring of
// this many records of each kind is enough, in a few hundred KiB, where the
// whole trace of an hour would take hundreds of MiB.
constexpr std::size_t kUntracedTraceLimit = 1'024;

bool reads_whole_trace(const Plan& plan) {
    if (plan.options.trace || std::holds_alternative<ShellCommand>(plan.command))
        return true;
    if (plan.script)
        for (const ScriptLine& line : plan.script->lines)
            if (std::holds_alternative<TraceCommand>(line.command))
                return true;
    return false;
}

machine::MachineOptions machine_options(const Plan& plan, const SessionControls& controls,
                                        std::shared_ptr<LineFolder> folder, std::ostream& err) {
    const GlobalOptions& options = plan.options;
    machine::MachineOptions m;
    m.faults = plan.faults;
    m.faults_after_boot = options.faults_after_boot;
    if (options.registry)
        m.tuner_registry = *options.registry;
    if (options.xbar_registry)
        m.crossbar_registry = *options.xbar_registry;
    m.device_store = store_in_force(options);
    if (options.air)
        m.air_file = *options.air;
    m.debug_level = options.debug_level;
    if (options.images)
        ldr::Image::set_image_source(ldr::Image::parse_image_source(*options.images));
    m.schedule_seed = options.schedule_seed;
    m.scheduling =
        options.realtime ? hk::SchedulingMode::Realtime : hk::SchedulingMode::Deterministic;
    m.debug_sink = debug_echo(err, controls.log, folder);
    if (!reads_whole_trace(plan))
        m.card.trace_limit = kUntracedTraceLimit;
    m.card_profile = &card_profile_of(options);
    return m;
}

// How the command's output is printed: a watch's polls as JSON lines as they
// come; every other JSON result as one document at the end.
OutputForm output_form(const Plan& plan) {
    if (plan.options.csv)
        return OutputForm::Csv;
    if (!plan.options.json)
        return OutputForm::Words;
    return std::holds_alternative<WatchCommand>(plan.command) ? OutputForm::JsonLines
                                                              : OutputForm::Json;
}

// Runs every line, each line's output printed as it comes; on a failure the
// output so far is still given (JSON programs get the results and the
// failing line in `doc`) and the error is raised with the script's name and
// line. Ctrl-C stops the script with the command it came in.
void run_script(Session& session, const Script& script, bool json, std::ostream& out,
                std::ostream& err, std::optional<nlohmann::json>& doc, JsonSpools& spools,
                LiveOutput& live) {
    nlohmann::json results = nlohmann::json::array();
    auto finish = [&](const nlohmann::json* error) {
        if (!json)
            return;
        doc = nlohmann::json{{"command", "run"}, {"script", script.name}, {"results", results}};
        if (error)
            (*doc)["error"] = *error;
    };
    for (const ScriptLine& line : script.lines) {
        if (!json) {
            out << (&line == &script.lines.front() ? "" : "\n") << "> " << line.text << "\n";
            out.flush();
        }
        try {
            live.begin(json ? OutputForm::Json : OutputForm::Words);
            Output output = session.execute(line.command);
            if (json) {
                results.push_back(
                    {{"line", line.number}, {"text", line.text}, {"output", output.json}});
                spools.insert(spools.end(), output.spools.begin(), output.spools.end());
            } else
                live.show(output.text, nullptr);
            note_interrupted(err, output.json);
            if (interrupt_requested() || live.broken())
                break;
        } catch (const CliError& error) {
            std::string where = script.name + ":" + std::to_string(line.number) + ": ";
            nlohmann::json failure = {
                {"line", line.number}, {"text", line.text}, {"message", error.what()}};
            finish(&failure);
            throw CommandError(where + error.what(), error.hint());
        }
    }
    finish(nullptr);
}

// Text goes out as it is made; the JSON document is printed once the machine
// is down, so that it can carry the faults fired up to the very end.
// The shell goes on with a device that did not start, so that what the card
// shows can still be looked at; it says so first.
void carry_out(const Plan& plan, machine::Machine& machine, SessionControls& controls,
               std::ostream& out, std::ostream& err, std::optional<nlohmann::json>& doc,
               JsonSpools& spools, ScanConsole& console, LiveOutput& live) {
    const bool shell = std::holds_alternative<ShellCommand>(plan.command);
    // info still shows what did start; the failure follows it, and the run fails.
    const bool info = std::holds_alternative<InfoCommand>(plan.command);
    const machine::DeviceState* failed = machine.first_failed_device();
    if (failed && !shell && !info)
        throw CommandError(failed->failure, failed->hint);
    if (failed && shell)
        print_error(err, failed->failure, failed->hint);
    Session session(machine, controls);
    session.set_context({plan.options.air ? "air " + *plan.options.air : "built-in air", &console,
                         &live, card_profile_of(plan.options).title});
    // A plan armed in the session is reported at the end like one of --faults.
    struct KeepArmed {
        SessionControls& controls;
        const Session& session;
        ~KeepArmed() {
            controls.faults_armed = session.faults_armed();
            controls.failed_transfers = session.failed_transfers();
        }
    } keep_armed{controls, session};
    if (shell) {
        // The shell stops each command on Ctrl-C by itself and goes on.
        run_shell_on_standard_input(session, plan.options.json, out, err);
        return;
    }
    reset_interrupt();
    InterruptGuard guard;
    if (plan.script) {
        run_script(session, *plan.script, plan.options.json, out, err, doc, spools, live);
        return;
    }
    live.begin(output_form(plan));
    Output output = session.execute(plan.command);
    note_interrupted(err, output.json);
    if (plan.options.json) {
        doc = std::move(output.json);
        spools = std::move(output.spools);
    } else
        live.show(output.text, output.csv ? &*output.csv : nullptr);
    if (failed && info)
        throw CommandError(failed->failure, failed->hint);
}

void print_fired(std::ostream& err, const std::vector<card::FiredFault>& fired) {
    err << "tvcard: " << fired_text(fired);
}

// The text trace names the demodulator's register accesses too; the other
// formats are the card's own.
void write_session_trace(const std::string& path, const card::Card& card) {
    if (card::trace_format_for(path) != card::TraceFormat::Text) {
        card::write_trace(path, card);
        return;
    }
    card::write_trace_output(path,
                             [&](std::ostream& out) { write_demod_text_trace(out, card.trace()); });
}

// Shuts down, reports what the shutdown found and writes the trace; false
// when something there went wrong.
bool finish_machine(machine::Machine& machine, const GlobalOptions& options, std::ostream& err) {
    bool clean = true;
    machine::ShutdownReport report = machine.shutdown();
    for (const std::string& note : report.notes)
        err << "tvcard: " << note << "\n";
    for (const std::string& problem : report.problems) {
        print_error(err, problem, "");
        clean = false;
    }
    if (options.trace) {
        try {
            write_session_trace(*options.trace, machine.card());
            const card::TraceRecorder& trace = machine.card().trace();
            if (const std::uint64_t dropped = trace.dropped())
                err << "tvcard: the trace keeps the last " << trace.limit()
                    << " records of each kind; " << *options.trace << " lacks " << dropped
                    << " older ones\n";
        } catch (const card::TraceFileError& error) {
            print_error(err, error.what(), "");
            clean = false;
        }
    }
    return clean;
}

int run_session(const Plan& plan, std::ostream& out, std::ostream& err) {
    ScanConsole console(err, is_terminal_stream(err));
    LiveOutput live(out, output_form(plan));
    SessionControls controls;
    controls.faults_armed = plan.faults.has_value();
    // On a terminal, and unless a debug level asks for every line, runs of
    // identical driver lines are folded.
    std::shared_ptr<LineFolder> folder;
    if (is_terminal_stream(err) && !plan.options.debug_level) {
        folder = std::make_shared<LineFolder>(err);
        controls.after_command = [folder] { folder->flush(); };
    }
    struct FlushAtEnd {
        std::shared_ptr<LineFolder> folder;
        void operator()() const {
            if (folder)
                folder->flush();
        }
    } flush_log{folder};
    std::optional<machine::Machine> machine;
    try {
        machine.emplace(machine_options(plan, controls, folder, err));
    } catch (const machine::MachineError& error) {
        print_error(err, error.what(), error.hint());
        const int status =
            error.kind() == machine::MachineErrorKind::Input ? kExitUsage : kExitFailure;
        if (plan.options.json)
            out << failure_json(nullptr, error.what(), error.hint(), status)
                       .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
        return checked_status(out, err, status);
    }
    // Faults that can never fire here are said before the command runs.
    std::vector<FaultWarning> warnings;
    if (plan.faults) {
        warnings = fault_plan_warnings(*plan.faults, *machine);
        err << warnings_text(warnings);
    }
    warn_of_settings_the_card_lacks(*machine, card_profile_of(plan.options), err);
    int status = kExitOk;
    std::optional<nlohmann::json> doc;
    JsonSpools spools; // the long lists in `doc`
    try {
        carry_out(plan, *machine, controls, out, err, doc, spools, console, live);
    } catch (const CliError& error) {
        flush_log();
        print_error(err, error.what(), error.hint());
        status = error.exit_code();
        if (plan.options.json)
            doc = failure_json(doc ? std::move(*doc) : error.partial(), error.what(), error.hint(),
                               status);
    }
    flush_log();
    const bool finished = finish_machine(*machine, plan.options, err);
    flush_log();
    if (!finished && status == kExitOk)
        status = kExitFailure;
    const bool shell = std::holds_alternative<ShellCommand>(plan.command);
    if (status == kExitOk && !shell && interrupt_requested())
        status = kExitInterrupted;
    if (status == kExitOk && plan.options.strict && controls.failed_transfers != 0) {
        print_error(err,
                    std::to_string(controls.failed_transfers) +
                        " bus transfer(s) failed although the drivers reported success",
                    "--strict makes that a failure; run without it to take the drivers' word.");
        status = kExitFailure;
    }
    if (plan.faults || controls.faults_armed) {
        std::vector<card::FiredFault> fired = machine::fired_faults(machine->card());
        print_fired(err, fired);
        const card::FaultPlan* armed = plan.faults ? &*plan.faults : nullptr;
        err << "tvcard: " << fired_summary_text(fired, armed);
        if (doc) {
            (*doc)["faults_fired"] = fired_json(fired);
            (*doc)["faults_summary"] = fired_summary_json(fired, armed);
            if (plan.faults)
                (*doc)["fault_warnings"] = warnings_json(warnings);
        }
    }
    if (doc) {
        write_json(out, *doc, live.form() == OutputForm::JsonLines ? -1 : 2, spools);
        out << "\n";
    }
    return checked_status(out, err, status);
}

} // namespace

int run_tvcard(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Plan plan;
    try {
        plan = plan_of(arguments);
    } catch (const CliError& error) {
        print_error(err, error.what(), error.hint());
        if (wants_json(arguments))
            out << failure_json(nullptr, error.what(), error.hint(), error.exit_code())
                       .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
        return checked_status(out, err, error.exit_code());
    }
    if (plan.options.version) {
        out << version_text();
        return checked_status(out, err, kExitOk);
    }
    if (const auto* help = std::get_if<HelpCommand>(&plan.command)) {
        out << help_text(help->subject);
        return checked_status(out, err, kExitOk);
    }
    return run_session(plan, out, err);
}

} // namespace tvcard
