// Help topic "scripts": several commands in one session with run.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

TopicPage scripts_topic() {
    return {
        .name = "scripts",
        .title = "SCRIPTS",
        .summary = "several commands on one booted card (run SCRIPT)",
        .body = {
            Paragraph{"Each tvcard command boots the card, does its work and shuts the card "
                      "down, so a mode or a route set by one invocation is gone at the next "
                      "(only the settings saved in a .reg file or the device store remain). "
                      "tvcard run SCRIPT keeps one card up for a list of commands, one a line, "
                      "as they are written after tvcard: a tune, then a watch of what it "
                      "tuned."},
            Definitions{
                {{"lines",
                  "a command and its arguments, words separated by blanks; blank lines are "
                  "skipped; '#' starts a comment, at the start of a line or after a command"},
                 {"global options",
                  "--json, --trace, --registry, --air, --faults ... are not allowed in a script: "
                  "give them on the command line, they hold for the whole session"},
                 {"not in scripts", "run, shell and help"},
                 {"session commands",
                  "trace on|off, trace save FILE, log on|off|-1|0|1|2 and faults load "
                  "FILE.json|clear work in scripts as in the shell (see 'tvcard help shell'): a "
                  "trace of part of the session, the drivers' messages for some lines only (log "
                  "1 before them, log -1 after), a fault plan armed before one command. On the "
                  "command line they are refused"},
                 {"errors",
                  "the whole script is read first: a line that does not parse stops it before "
                  "the card boots, named as FILE:LINE. A command that fails stops the script "
                  "there (exit status 1), the output of the lines before it kept"},
                 {"output",
                  "each line's output under \"> LINE\"; with --json one document with "
                  "\"results\", one per line (line number, text, output), and \"error\" when a "
                  "line failed"},
                 {"standard input", "run - reads the script from standard input"}}},
            ExampleFile{"atsc.txt",
                        R"(# The echoed station, watched, then the routes to watch and hear it.
mode atsc
tune --channel 27
watch 2 --every 0.5   # four polls
status
route --video tuner --audio tuner
)"},
            ExampleFile{"typo.txt",
                        R"(mode atsc
tune --chanel 27
)"},
            Examples{{{"tvcard run atsc.txt", "the five commands on one card"},
                      {"tvcard --json --trace atsc.vcd run atsc.txt",
                       "their results for a program, and the session's waveform"},
                      {"tvcard run - < atsc.txt", "the same script from standard input"},
                      {"printf 'tune --channel 3\\ntrace save tune.txt\\n' | tvcard run -",
                       "the bus trace of the boot and the tune, saved by the script"},
                      {"printf 'log 1\\nmode atsc\\nlog -1\\ntune --channel 14\\n' | "
                       "tvcard run -",
                       "the tuner's messages for the switch to ATSC only, details included"},
                      {"printf 'log loud\\nstatus\\n' | tvcard run -  # exits 2",
                       "<stdin>:1: log takes on, off or a level -1, 0, 1 or 2, not 'loud'; "
                       "nothing ran"},
                      {"tvcard run typo.txt  # exits 2",
                       "typo.txt:2: unknown option '--chanel' for tune; nothing ran"}}},
        }};
}

} // namespace tvcard::help
