#include "app/tvcard/shell/shell.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/help/help_text.h"
#include "app/tvcard/options.h"
#include "app/tvcard/output/live_output.h"
#include "app/tvcard/output/progress_interrupt.h"
#include "app/tvcard/shell/editline_library.h"
#include "app/tvcard/shell/script.h"
#include "app/tvcard/shell/shell_completion.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace tvcard {

namespace {

// The mode the tuner driver answered in a command's result, if it says.
std::optional<ULONG> reported_mode(const nlohmann::json& result) {
    const auto properties = result.find("properties");
    if (properties != result.end() && properties->contains("KSPROPERTY_TUNER_MODE")) {
        const nlohmann::json& reply = (*properties)["KSPROPERTY_TUNER_MODE"];
        if (reply.value("status", "") == "STATUS_SUCCESS" && reply.contains("record"))
            return reply["record"].value("Mode", ULONG{0});
    }
    if (result.value("command", "") == "scan" && result.contains("mode"))
        return result["mode"] == "atsc" ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
    return std::nullopt;
}

// The mode the tuner device started in: its TunerMode setting, TV without one.
std::optional<ULONG> registered_mode(machine::Machine& machine) {
    const machine::DeviceState* tuner = machine.device("tuner");
    if (tuner == nullptr || !tuner->running)
        return std::nullopt;
    auto key = machine.driver_key("tuner");
    auto data = key ? key->open_subkey("DriverData") : nullptr;
    auto mode = data ? data->get_dword("TunerMode") : std::nullopt;
    return mode.value_or(KSPROPERTY_TUNER_MODE_TV);
}

Command shell_line_command(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (is_global_option(word))
            throw UsageError("the global option " + word + " cannot be given in the shell",
                             "Give it on tvcard's command line: tvcard " + word + " shell.");
    Command command = parse_command(words);
    if (std::holds_alternative<RunCommand>(command))
        throw UsageError("the shell does not run scripts",
                         "Run it on its own with 'tvcard run SCRIPT', or feed it to the shell: "
                         "tvcard shell < SCRIPT.");
    if (std::holds_alternative<ShellCommand>(command))
        throw UsageError("this is the shell already");
    return command;
}

void print_error(std::ostream& err, bool json, std::ostream& out, const std::string& text,
                 const CliError& error) {
    err << "tvcard: " << error.what() << "\n";
    if (!error.hint().empty())
        err << "  " << error.hint() << "\n";
    err.flush();
    if (json) {
        nlohmann::json failure =
            error.partial().is_object() ? error.partial() : nlohmann::json::object();
        failure["line"] = text;
        failure["error"] = error.what();
        if (!error.hint().empty())
            failure["hint"] = error.hint();
        failure["exit_status"] = error.exit_code();
        out << failure.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
}

} // namespace

std::string shell_prompt(std::optional<ULONG> mode, hk::VirtualTime now) {
    const std::int64_t tenths = now / (hk::kSecond / 10);
    std::string time = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s";
    std::string what;
    if (mode == KSPROPERTY_TUNER_MODE_ATSC)
        what = "atsc ";
    else if (mode == KSPROPERTY_TUNER_MODE_TV)
        what = "tv ";
    else if (mode)
        what = "mode " + std::to_string(*mode) + " ";
    return "tvcard [" + what + time + "]> ";
}

void run_shell(Session& session, LineSource& input, bool json, std::ostream& out,
               std::ostream& err) {
    std::optional<ULONG> mode = registered_mode(session.machine());
    // Each command's output goes out as it comes, on the session's live
    // output or on one of the shell's own.
    LiveOutput own(out, OutputForm::Words);
    LiveOutput& live = session.live() ? *session.live() : own;
    LiveOutput* before = session.live();
    session.set_live(&live);
    struct PutBack {
        Session& session;
        LiveOutput* before;
        ~PutBack() { session.set_live(before); }
    } put_back{session, before};
    for (;;) {
        if (live.broken())
            return; // no one reads what the shell would say

        out.flush();
        err.flush();
        // Ctrl-C stops the command after its step in progress and the session
        // goes on with the card as it is; a second one during the same command
        // ends tvcard. The handler is in place from the prompt on, so a Ctrl-C
        // that comes between Enter and the command's start (the terminal is
        // back in its line mode then) stops that command rather than ending
        // the session. At the prompt itself Ctrl-C is a key that drops the line.
        reset_interrupt();
        InterruptGuard guard;
        std::optional<std::string> line =
            input.read_line(shell_prompt(mode, session.machine().now()));
        if (!line)
            return;
        std::vector<std::string> words = script_words(*line);
        if (words.empty())
            continue;
        if ((words[0] == "exit" || words[0] == "quit") && words.size() == 1)
            return;
        const std::string text = command_text(words);
        try {
            Command command = shell_line_command(words);
            if (const auto* help = std::get_if<HelpCommand>(&command)) {
                // "help" alone is the shell's own list; "help tune" the command's page.
                const std::string page = help->subject && *help->subject != "help"
                                             ? help_text(help->subject)
                                             : shell_help_text();
                if (json)
                    out << nlohmann::json{{"command", "help"}, {"text", page}}.dump(
                               -1, ' ', false, nlohmann::json::error_handler_t::replace)
                        << "\n";
                else
                    out << page;
                continue;
            }
            live.begin(json ? OutputForm::JsonLines : OutputForm::Words);
            Output output = session.execute(command);
            if (auto now = reported_mode(output.json))
                mode = now;
            note_interrupted(err, output.json);
            if (json) {
                write_json(out, output.json, -1, output.spools);
                out << "\n";
            } else
                live.show(output.text, nullptr);
        } catch (const CliError& error) {
            print_error(err, json, out, text, error);
        } catch (const std::exception& error) {
            print_error(err, json, out, text, CommandError(error.what()));
        }
    }
}

void run_shell_on_standard_input(Session& session, bool json, std::ostream& out,
                                 std::ostream& err) {
    const bool edit = terminal_can_edit(STDIN_FILENO, STDOUT_FILENO, std::getenv("TERM"));
    std::string why;
    const EditLineLibrary* library = edit ? editline_library(why) : nullptr;
    if (edit && library == nullptr)
        err << "tvcard: no line editing, the line editor cannot be loaded: " << why << "\n";
    if (library == nullptr) {
        // A terminal too plain for cursor codes still gets a prompt; a pipe
        // or a file gets none.
        const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
        StreamLineSource lines(std::cin, terminal ? &out : nullptr);
        run_shell(session, lines, json, out, err);
        return;
    }
    std::optional<std::filesystem::path> file =
        history_file_path([](const char* name) { return std::getenv(name); });
    History history;
    if (file)
        for (const std::string& line : load_history_file(*file, history.limit()))
            history.add(line);
    EditLineSource lines(*library, stdin, stdout, history, file,
                         [](const std::string& line, std::size_t cursor) {
                             return complete_shell_line(line, cursor, list_directory);
                         });
    run_shell(session, lines, json, out, err);
}

} // namespace tvcard
