#include "app/tvcard/help/help_man.h"

#include "app/tvcard/help/help_model.h"

namespace tvcard {

namespace {

using namespace help;

std::string bold(std::string_view text) {
    return "\\fB" + roff_escaped(text) + "\\fR";
}

std::string paragraph(std::string_view text) {
    return ".PP\n" + roff_escaped(text) + "\n";
}

std::string terms(const std::vector<Term>& list) {
    std::string out;
    for (const Term& term : list)
        out += ".TP\n" + bold(term.term) + "\n" + roff_escaped(term.text) + "\n";
    return out;
}

// Lines kept as they are, for commands and files a reader copies.
std::string verbatim(std::string_view text) {
    return ".nf\n" + roff_escaped(text) + (text.ends_with('\n') ? "" : "\n") + ".fi\n";
}

std::string examples(const std::vector<Example>& list) {
    std::string out;
    for (const Example& example : list)
        out += ".PP\n" + verbatim("$ " + std::string(example.line)) + ".RS\n" +
               roff_escaped(example.what) + "\n.RE\n";
    return out;
}

std::string file(const ExampleFile& f) {
    return ".PP\nFile " + bold(f.name) + ":\n.RS\n" + verbatim(f.contents) + ".RE\n";
}

std::string blocks(const std::vector<Block>& list) {
    struct Visitor {
        std::string operator()(const Paragraph& p) const { return paragraph(p.text); }
        std::string operator()(const Definitions& d) const { return terms(d.terms); }
        std::string operator()(const Examples& e) const { return examples(e.examples); }
        std::string operator()(const ExampleFile& f) const { return file(f); }
    };
    std::string out;
    for (const Block& block : list)
        out += std::visit(Visitor{}, block);
    return out;
}

// A macro's argument in double quotes; a quote inside is written as \(dq.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : roff_escaped(text))
        out += c == '"' ? std::string("\\(dq") : std::string(1, c);
    return out + "\"";
}

std::string heading() {
    // No hyphenation: option, property and value names are not to be split.
    return ".TH TVCARD 1 \"\" \"tvcard\" \"User Commands\"\n"
           ".nh\n"
           ".SH NAME\n"
           "tvcard \\- load the TV card's drivers on a simulated card; tune, scan, route and "
           "watch it\n"
           ".SH SYNOPSIS\n"
           "\\fBtvcard\\fR [\\fIglobal options\\fR] \\fICOMMAND\\fR [\\fIarguments\\fR]\n"
           ".br\n"
           "\\fBtvcard help\\fR [\\fICOMMAND\\fR | \\fITOPIC\\fR]\n"
           ".br\n"
           "\\fBtvcard\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n";
}

std::string description() {
    std::string out = ".SH DESCRIPTION\n";
    out += paragraph("tvcard loads the card's drivers, the TV tuner driver plimtor and the "
                     "crossbar driver vandik, on a simulated PCI TV capture card and talks to "
                     "them through the class driver as an application would: it tunes, scans "
                     "the channel plan, routes video and audio and watches the demodulator, "
                     "on virtual time that runs as fast as the code allows. It shows what the "
                     "drivers answer, with the platform's property and field names, and what "
                     "happened on the card's bus. It is to this card what v4l2-ctl, dvbv5-scan "
                     "and femon are to a Linux one.");
    out += paragraph("Each invocation boots the card, carries out one command (or a script of "
                     "them with run) and shuts the card down. The global options may stand "
                     "before or after the command. Every option takes its value as --option "
                     "VALUE or --option=VALUE, and -- ends the options. Output is in words, or one "
                     "JSON document "
                     "with --json. Every command's page is also printed by tvcard help COMMAND, "
                     "every topic below by tvcard help TOPIC.");
    return out;
}

std::string commands() {
    std::string out = ".SH COMMANDS\n";
    for (const CommandPage& page : command_pages()) {
        out += ".SS " + quoted(page.synopsis) + "\n";
        out += paragraph(std::string(1, static_cast<char>(page.summary[0] - 'a' + 'A')) +
                         std::string(page.summary.substr(1)) + ".");
        out += blocks(page.description);
        if (!page.options.empty())
            out += terms(page.options);
        out += ".PP\nExamples:\n" + examples(page.examples);
        out += ".PP\nOutput:\n" + blocks(page.output);
    }
    return out;
}

std::string topics() {
    std::string out;
    for (const TopicPage& page : topic_pages())
        out += ".SH " + quoted(page.title) + "\n" + blocks(page.body);
    return out;
}

std::string closing() {
    std::string out = ".SH FILES\n";
    out += terms({
        {"FILE.reg",
         "a device's driver key in the \"Windows Registry Editor Version 5.00\" format, read by "
         "--registry and --xbar-registry and written back (see THE REGISTRY)"},
        {"FILE.json",
         "an air description (--air, see THE AIR) or a fault plan (--faults, see FAULT PLANS)"},
        {"FILE.txt, FILE.jsonl, FILE.vcd", "bus traces written by --trace (see TRACES)"},
        {"$XDG_STATE_HOME/tvcard/devices",
         "the host's device store: devices.json and a .reg file per installed device"},
    });
    out += ".SH ENVIRONMENT\n" + terms(environment_variables());
    out += ".SH \"EXIT STATUS\"\n" + terms(exit_statuses());
    out += ".SH EXAMPLES\n";
    out += examples({
        {"tvcard scan", "the digital stations of the built-in air"},
        {"tvcard tune --channel 14 --mode atsc", "tune one and see the demodulator lock"},
        {"printf 'tune --channel 27 --mode atsc\\nwatch 5\\n' | tvcard run -",
         "watch it for five seconds"},
        {"tvcard route --video tuner --audio tuner", "send the tuner's picture and sound on"},
        {"tvcard --trace bus.vcd tune --channel 5", "and look at the bus with gtkwave bus.vcd"},
        {"tvcard --json caps", "the tuner's capabilities for a program"},
    });
    out += ".SH \"SEE ALSO\"\n"
           "\\fBdot\\fR(1), \\fBgtkwave\\fR(1), \\fBsigrok\\-cli\\fR(1), \\fBv4l2\\-ctl\\fR(1), "
           "\\fBdvbv5\\-scan\\fR(1), \\fBfemon\\fR(1)\n";
    return out;
}

} // namespace

std::string roff_escaped(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\''))
            out += "\\&";
        line_start = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string manual_page() {
    std::string out = ".\\\" tvcard(1), made from the text of 'tvcard help' by tvcard-manpage;\n"
                      ".\\\" change app/tvcard/help/help_*.cpp and run: ninja tvcard-man\n";
    out += heading() + description() + commands();
    out +=
        ".SH OPTIONS\nThe global options, before or after the command:\n" + terms(global_options());
    out += topics() + closing();
    return out;
}

} // namespace tvcard
