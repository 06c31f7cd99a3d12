// The help pages of run (several commands in one session), shell (the same,
// typed) and help itself.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

namespace {

CommandPage run_page() {
    return {
        .name = "run",
        .synopsis = "run SCRIPT",
        .summary = "the commands in SCRIPT, one a line, in one session",
        .description = {Paragraph{
            "Boots the card once and carries out the commands of SCRIPT in order, the card "
            "staying up between them: what one command tuned, routed or waited for, the next "
            "sees. Each line is a command as it is written after tvcard, without the global "
            "options (give those on the command line); '#' starts a comment. The first line "
            "that fails stops the script, with its file name and line number. See 'tvcard help "
            "scripts'."}},
        .options = {{"SCRIPT", "a text file, or - for standard input."}},
        .examples = {{"printf 'mode atsc\\ntune --channel 14\\nwatch 1\\n' | tvcard run -",
                      "ATSC mode, a tune and a second of watching, on one card"},
                     {"printf 'tune --channel 3\\nroute --video tuner --audio tuner\\n' > "
                      "session.txt && tvcard run session.txt",
                      "the same from a file"},
                     {"tvcard --json --trace session.txt.jsonl run session.txt",
                      "the results of each line for a program, and the whole session's bus "
                      "trace"}},
        .output = {Paragraph{"In words: each line's output under \"> LINE\", a blank line "
                             "between them."},
                   Paragraph{"With --json: \"script\" and \"results\", each with \"line\" (its "
                             "number), \"text\" and \"output\" (the command's JSON); on a "
                             "failure also \"error\" (line, text, message)."}},
    };
}

CommandPage shell_page() {
    return {
        .name = "shell",
        .synopsis = "shell",
        .summary = "an interactive session on one booted card",
        .description =
            {Paragraph{"Boots the card once and reads commands, one a line, as they are written "
                       "after tvcard, the card staying up between them: what one line tuned, "
                       "routed or armed, the next sees. Virtual time runs only inside a command. "
                       "exit, quit or Ctrl-D ends the session and shuts the card down. A line "
                       "that fails prints its error on standard error and the next line is "
                       "read: a failed line does not change the exit status. Each command's output "
                       "is printed as it comes. Ctrl-C stops the command in progress (watch, "
                       "wait, scan) after its step, prints what it had marked as interrupted and "
                       "goes back to the prompt with the card as it is; a second Ctrl-C in the "
                       "same command ends tvcard. run and the global options are refused in the "
                       "shell (give those on tvcard's command line, tvcard --json shell)."},
             Paragraph{"On a terminal the prompt shows the tuner's mode and the virtual time "
                       "(\"tvcard [atsc 2.4s]> \"), lines are edited with libedit's emacs keys "
                       "(left, right, Home, End, Ctrl-K, Ctrl-U, Ctrl-W; long lines wrap), up "
                       "and down recall earlier lines and Ctrl-R searches them, kept in "
                       "$XDG_STATE_HOME/tvcard/history (or the file TVCARD_HISTORY names), and "
                       "Tab completes commands, options, values and file names. From a pipe or "
                       "a file it reads plain lines and prints no prompt."},
             Paragraph{"Besides tvcard's commands the shell knows its own, which also work in "
                       "scripts (run SCRIPT) but are refused on the command line, where --trace, "
                       "--debug-level and --faults do the same for a whole run:"},
             Definitions{
                 {{"trace on|off",
                   "records the card's bus trace from now on, or stops recording; it records "
                   "from power-up. trace alone says whether it is on and how much it holds"},
                  {"trace save FILE",
                   "writes what was recorded so far to FILE: .txt, .jsonl or .vcd as with "
                   "--trace (see 'tvcard help traces')"},
                  {"log on|off",
                   "the drivers' debug output on standard error, on or off (on at the start); "
                   "log alone says each driver's DebugLevel and whether the output is on"},
                  {"log -1|0|1|2",
                   "sets DebugLevel in both running drivers, as a kernel debugger would, so "
                   "the next commands print at that level: -1 nothing (the default), 0 trace "
                   "lines and errors, 1 also the tuner's details and the crossbar's warnings, "
                   "2 also the crossbar's trace lines. A level of 0 or more switches the "
                   "output on as well. --debug-level sets it from the start"},
                  {"faults load FILE.json",
                   "arms the fault plan in FILE.json on the running card, its occurrences "
                   "counted from now (see 'tvcard help faults')"},
                  {"faults, faults clear",
                   "what of the armed plan fired so far; clear also disarms it"},
                  {"help", "the shell's commands and keys"},
                  {"exit, quit", "ends the shell, as Ctrl-D does"}}},
             ExampleFile{"deaf.json",
                         R"({ "faults": [
    // from now on nothing at C2 acknowledges its address
    { "kind": "i2c_nack", "device": "0xC2", "count": 0 }
] }
)"}},
        .options = {},
        .examples = {{"printf 'mode atsc\\ntune --channel 27\\nwatch 1\\n' | tvcard shell",
                      "three lines from a pipe on one card: KDDD-DT tuned and watched"},
                     {"printf 'tune --chanel 3\\nstatus\\n' | tvcard shell",
                      "the typo is reported, status still runs, and the exit status is 0"},
                     {"printf 'tune --channel 3\\ntrace save tune.vcd\\n' | tvcard shell",
                      "the bus trace from power-up to the tune, saved as a waveform"},
                     {"printf 'faults load deaf.json\\ntune --channel 3\\nfaults clear\\ntune "
                      "--channel 3\\n' | tvcard shell",
                      "the first tune fails under the plan, the second works once it is "
                      "cleared"}},
        .output = {Paragraph{"In words: each command's output as on the command line; trace, "
                             "log and faults say what they did (\"Wrote the bus trace (N I2C "
                             "transactions and M GPIO operations) to FILE.\", \"Set DebugLevel "
                             "to 1 in plimtor (tuner) and vandik (crossbar).\", \"Armed the "
                             "fault plan 'FILE' (1 fault), counting from now:\"). Errors go to "
                             "standard error as \"tvcard: ...\"."},
                   Paragraph{"With --json: one JSON document a line, each command's as on the "
                             "command line; a failed line as {\"line\", \"error\", \"hint\"}; "
                             "log's as {\"on\", \"debug_level\": {\"tuner\": 1, "
                             "\"crossbar\": 1}}, with \"set\" when it set a level."}},
    };
}

CommandPage help_page() {
    return {
        .name = "help",
        .synopsis = "help [COMMAND | TOPIC]",
        .summary = "this overview, a command's page or a topic",
        .description = {Paragraph{
            "Without an argument: the overview of commands, global options and topics, as "
            "tvcard --help prints it. With a command: its synopsis, what it does, its options "
            "with their values and defaults, examples that work on the built-in card and what "
            "it prints; tvcard COMMAND --help shows the same. With a topic: the card, the air, "
            "the registry, fault plans, traces or scripts explained, with example files. "
            "'tvcard help topics' lists the topics. The shell's own commands (trace, log, "
            "faults) are on the page of shell. The same text is in the manual page, "
            "man tvcard."}},
        .options = {{"COMMAND", "one of the commands the overview lists."},
                    {"TOPIC", "card, air, registry, faults, traces, scripts, or topics for "
                              "their list."}},
        .examples = {{"tvcard help tune", "the page of tune"},
                     {"tvcard scan --help", "the page of scan"},
                     {"tvcard help topics", "the topics"},
                     {"tvcard help air", "how to write a stations file"}},
        .output = {Paragraph{"Text on standard output, exit status 0; an unknown command or "
                             "topic is a usage error (exit status 2) that lists the known "
                             "ones. --json does not change it."}},
    };
}

} // namespace

std::vector<CommandPage> session_command_pages() {
    return {run_page(), shell_page(), help_page()};
}

} // namespace tvcard::help
