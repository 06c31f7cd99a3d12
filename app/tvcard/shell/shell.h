// tvcard shell: one booted card, commands read one a line and carried out
// on the same session until "exit", "quit" or the end of input. The commands
// are those of the command line (same parser, same output; --json prints each
// result as one line of JSON) and the session's own (trace, log, faults,
// help). A line that fails prints its message and hint and the shell goes on;
// failed lines do not change tvcard's exit status, which only the machine's
// shutdown decides, as with other shells.
#pragma once

#include "app/tvcard/commands/session.h"
#include "app/tvcard/shell/shell_input.h"

#include <optional>
#include <ostream>
#include <string>

namespace tvcard {

// "tvcard [atsc 12.3s]> ": the tuner's mode as last reported (left out when
// unknown) and the virtual time in tenths of a second.
std::string shell_prompt(std::optional<ULONG> mode, hk::VirtualTime now);

// What the shell's help prints.
std::string shell_help_text();

// Reads and carries out lines from `input` until exit or its end. Results go
// to `out`, errors to `err`.
void run_shell(Session& session, LineSource& input, bool json, std::ostream& out,
               std::ostream& err);

// run_shell on standard input: the line editor with history and completion
// on a terminal, plain lines otherwise.
void run_shell_on_standard_input(Session& session, bool json, std::ostream& out, std::ostream& err);

} // namespace tvcard
