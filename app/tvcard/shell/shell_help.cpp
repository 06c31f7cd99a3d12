#include "app/tvcard/shell/shell.h"

namespace tvcard {

std::string shell_help_text() {
    return R"(The card stays up between commands; virtual time runs only inside them.

  info, caps, status, regs, xbar      what the filters and the card show
  tune FREQUENCY | --channel N [--mode tv|atsc] [--input inside|outside] [--wait SECONDS]
  mode tv|atsc                        the tuner's mode
  input inside|outside                the antenna connector
  route [--video svideo|tuner|composite] [--audio tuner|line|mute]
  scan [--mode atsc|tv] [--first N] [--last N] [--svg FILE] [--progress]
  watch SECONDS [--every SECONDS] [--count COUNT] [--svg FILE] [--channel N]
  graph [--dot FILE] [--svg FILE]
  wait SECONDS                        lets virtual time run (2, 0.5, 250ms)
  trace [on|off]                      records the bus trace (on from power-up)
  trace save FILE                     writes what was recorded: .txt, .jsonl or .vcd
  log [on|off]                        the drivers' debug output on standard error
  log -1|0|1|2                        sets the drivers' DebugLevel now (-1: silent)
  faults load FILE.json               arms a fault plan now, counting from here
  faults                              what of the armed plan fired so far
  faults clear                        disarms the plan
  help                                this text
  help COMMAND, help TOPIC            a command's page, or a topic (help topics)
  exit, quit, Ctrl-D                  ends the shell (the machine shuts down)

Keys (emacs style): left/right, Home/End (Ctrl-A/E), Backspace/Delete, up/down
for earlier lines, Ctrl-R to search them, Ctrl-K/U cut to the end/start,
Ctrl-W the word before, Ctrl-C drops the line (and stops a command while it
runs), Tab completes commands, options, values and file names.
)";
}

} // namespace tvcard
