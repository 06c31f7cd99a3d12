// The overview, made from the same pages as `tvcard help COMMAND`, so the
// list of commands cannot miss one.
#include "app/tvcard/help/usage.h"

#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_text.h"
#include "app/tvcard/help/help_wrap.h"

namespace tvcard {

namespace {

using namespace help;

std::vector<Term> command_terms() {
    std::vector<Term> terms;
    for (const CommandPage& page : command_pages())
        terms.push_back({page.name, page.summary});
    return terms;
}

} // namespace

std::string usage_text() {
    std::string out = "Usage: tvcard [global options] COMMAND [arguments]\n"
                      "       tvcard help [COMMAND | TOPIC]\n\n";
    out += wrapped("Loads the card's drivers on the simulated card and talks to them through the "
                   "class driver, as an application would: tunes, scans, routes and watches, "
                   "on virtual time.",
                   0);
    out += "\nCommands:\n" + term_list(command_terms(), 2, 12);
    out += "\nGlobal options (before or after the command):\n" + term_list(global_options());
    out += "\n" + topic_list_text();
    out +=
        "\n" + wrapped("Exit status: 0 done, 1 the command or the drivers failed, 2 a usage "
                       "error, 130 a command stopped by Ctrl-C, 141 the reader of the output went "
                       "away.",
                       0);
    out += "\nRun 'tvcard help COMMAND' (or 'tvcard COMMAND --help') for a command's options,\n"
           "examples and output, 'tvcard help TOPIC' for a topic; 'man tvcard' has it all.\n";
    return out;
}

} // namespace tvcard
