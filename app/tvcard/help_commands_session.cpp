// The help pages of run (several commands in one session) and help itself.
#include "app/tvcard/help_model.h"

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
            "'tvcard help topics' lists the topics. The same text is in the manual page, "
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
    return {run_page(), help_page()};
}

} // namespace tvcard::help
