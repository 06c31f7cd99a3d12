// The pages gathered in their order, the global options, exit statuses and
// environment every page and the manual share.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

namespace {

template <class Page>
std::string names_of(const std::vector<Page>& pages) {
    std::string text;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            text += i + 1 == pages.size() ? " and " : ", ";
        text += pages[i].name;
    }
    return text;
}

std::vector<CommandPage> all_command_pages() {
    std::vector<CommandPage> pages;
    for (auto group : {tuner_command_pages, reception_command_pages, crossbar_command_pages,
                       poke_command_pages, session_command_pages})
        for (CommandPage& page : group())
            pages.push_back(std::move(page));
    return pages;
}

} // namespace

const std::vector<CommandPage>& command_pages() {
    static const std::vector<CommandPage> pages = all_command_pages();
    return pages;
}

const std::vector<TopicPage>& topic_pages() {
    static const std::vector<TopicPage> pages = {card_topic(),   air_topic(),    registry_topic(),
                                                 faults_topic(), traces_topic(), scripts_topic()};
    return pages;
}

const std::vector<CommandPage>& topic_command_pages() {
    static const std::vector<CommandPage> pages = {registry_export_page()};
    return pages;
}

const std::vector<Term>& global_options() {
    static const std::vector<Term> options = {
        {"--registry FILE.reg",
         "the tuner device's settings from FILE.reg instead of the built-in card's; what the "
         "driver changes is saved back (see 'tvcard help registry'; 'tvcard registry export "
         "FILE.reg' makes a starter file)"},
        {"--xbar-registry FILE.reg",
         "the crossbar device's settings the same way (its driver key with DriverData: "
         "LastVideoSource, AudioType); saved back"},
        {"--store DIR",
         "boot the devices as alvenor installed them in the device store DIR: each driver key "
         "from the store's .reg files, changes saved back there. Without it, the host's store "
         "(TVCARD_DEVICE_STORE, or $XDG_STATE_HOME/tvcard/devices) is used once the tuner is "
         "installed in it"},
        {"--air FILE.json", "the stations on the air from FILE.json (see 'tvcard help air')"},
        {"--debug-level LEVEL",
         "the drivers' DebugLevel before they load: -1 nothing (the default); 0 the tuner's trace "
         "lines and both drivers' errors; 1 also the tuner's detail lines and the crossbar's "
         "warnings; 2 also the crossbar's trace lines. Their output goes to standard error"},
        {"--trace FILE",
         "writes the card's bus trace: .txt for people, .jsonl for programs, .vcd for waveform "
         "viewers (see 'tvcard help traces')"},
        {"--faults FILE.json",
         "runs the command under the fault plan in FILE.json (bus opens refused, bytes not "
         "acknowledged, GPIO commands, query answers, allocations, registry values ...), armed "
         "when the card is built, before the drivers load; a fault that can never fire on this "
         "card is a warning first; the faults that fired and a summary of how often and where "
         "are on standard error after the command (and in --json as \"faults_fired\" and "
         "\"faults_summary\"); see 'tvcard help faults'"},
        {"--faults-after-boot", "arms the --faults plan once the devices have started"},
        {"--json", "output for programs, one JSON document, with the platform's field names; a "
                   "failure is a JSON object too, on standard output: \"error\", \"hint\", "
                   "\"exit_status\" and what the command had found by then (the words still go "
                   "to standard error)"},
        {"--csv", "the command's table as CSV (RFC 4180, a header row, lines ended by CRLF) for "
                  "spreadsheets: caps, status, scan, watch and xbar have one; not with --json"},
        {"--realtime", "virtual time follows the wall clock"},
        {"--images so|windows[=DIR]",
         "which driver images run: so, the host build's shared objects (the default), or "
         "windows, the x64 plimtor.sys and vandik.sys that 'make windows' builds into "
         "build-windows/x64/images (windows=DIR: those in DIR); see 'tvcard help card'"},
        {"--schedule-seed N",
         "which ready simulated thread runs next: 0 (the default) the order they became ready; "
         "odd N random priorities with a few change points, even N a random choice at each "
         "hand-over. The same N gives the same run, trace for trace (for make explore)"},
        {"--card NAME",
         "the card to boot: builtin (the default) or analog, each with its own chips and "
         "settings (see 'tvcard help card')"},
        {"--strict",
         "exit 1 when bus transfers failed during a command although the drivers reported "
         "success"},
        {"--help, -h", "the overview; after a command, that command's page"},
        {"--version, -V", "tvcard's version and the source revision it was built from"},
    };
    return options;
}

const std::vector<Term>& exit_statuses() {
    static const std::vector<Term> statuses = {
        {"0", "done"},
        {"1", "the command or the drivers failed (a device did not start, the driver refused a "
              "request); an output file (--trace, --svg, --dot, trace save) or standard output "
              "could not be written"},
        {"2", "a usage error: an unknown command or option, a malformed value, an input file "
              "(.reg, air, fault plan, script) that does not read"},
        {"130", "a scan, watch or wait (or the script it was in) stopped by Ctrl-C; the results "
                "so far are printed, marked as interrupted"},
        {"141", "the reader of standard output went away (tvcard scan | head -3): tvcard stops "
                "at the next step, shuts the card down and ends without a message"},
    };
    return statuses;
}

const std::vector<Term>& environment_variables() {
    static const std::vector<Term> variables = {
        {"TVCARD_DEVICE_STORE",
         "the host's device store, where alvenor installs the card's devices; tvcard boots "
         "from it once the tuner is installed there (--store names another)"},
        {"XDG_STATE_HOME",
         "without TVCARD_DEVICE_STORE the store is $XDG_STATE_HOME/tvcard/devices "
         "(~/.local/state/tvcard/devices when unset); the shell's history is "
         "$XDG_STATE_HOME/tvcard/history"},
        {"TVCARD_HISTORY",
         "the file the shell keeps its history in, instead of $XDG_STATE_HOME/tvcard/history; "
         "empty for no history"},
        {"TVCARD_IMAGE_DIR",
         "where the driver images (plimtor.so, vandik.so) are loaded from; the build's folder "
         "when unset"},
        {"TVCARD_IMAGES",
         "so, windows or windows=DIR, as --images; the option wins when both are given"},
    };
    return variables;
}

const CommandPage* find_command_page(std::string_view name) {
    for (const CommandPage& page : command_pages())
        if (page.name == name)
            return &page;
    return nullptr;
}

const TopicPage* find_topic_page(std::string_view name) {
    for (const TopicPage& page : topic_pages())
        if (page.name == name)
            return &page;
    return nullptr;
}

std::string command_names() {
    return names_of(command_pages());
}

std::string topic_names() {
    return names_of(topic_pages());
}

} // namespace tvcard::help
