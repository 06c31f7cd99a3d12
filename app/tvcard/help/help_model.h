// tvcard's help as data: one page per command and per topic, from which both
// `tvcard help ...` and the manual page (doc/tvcard.1) are made, so the two
// say the same thing. Texts are plain words; the renderers wrap and mark them up.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvcard::help {

// A paragraph of prose, wrapped when shown.
struct Paragraph {
    std::string_view text;
};

// One entry of a list of terms: an option with its values and default, a
// registry value, a fault kind, a signal name ...
struct Term {
    std::string_view term;
    std::string_view text;
};

struct Definitions {
    std::vector<Term> terms;
};

// A command line a user can type on the default card, as a shell reads it
// (pipes and quotes included), and what it does. A line that ends in
// "# exits N" is expected to fail that way.
struct Example {
    std::string_view line;
    std::string_view what;
};

struct Examples {
    std::vector<Example> examples;
};

// A file the examples after it read, shown in full under its name.
struct ExampleFile {
    std::string_view name;
    std::string_view contents;
};

using Block = std::variant<Paragraph, Definitions, Examples, ExampleFile>;

struct CommandPage {
    std::string_view name;
    std::string_view synopsis; // the command's words after "tvcard [global options]"
    std::string_view summary;  // a line for the overview
    std::vector<Block> description;
    std::vector<Term> options; // the command's own; empty when it takes none
    std::vector<Example> examples;
    std::vector<Block> output; // what it prints, in words and with --json
};

struct TopicPage {
    std::string_view name;
    std::string_view title; // the manual page's section heading
    std::string_view summary;
    std::vector<Block> body;
};

// Every command in the order the overview lists them.
const std::vector<CommandPage>& command_pages();
// Every topic, in the order they are listed.
const std::vector<TopicPage>& topic_pages();
// The options that go before (or after) any command.
const std::vector<Term>& global_options();
// What tvcard exits with.
const std::vector<Term>& exit_statuses();
// The environment variables tvcard reads.
const std::vector<Term>& environment_variables();

// Commands told on a topic's page rather than on one of their own (registry
// export, on the registry topic's): not among the commands of the overview,
// since 'help NAME' shows the topic, but completed like the others. Each has
// a name, synopsis, summary and options, and no description of its own.
const std::vector<CommandPage>& topic_command_pages();

const CommandPage* find_command_page(std::string_view name);
const TopicPage* find_topic_page(std::string_view name);

// "info, caps, ... and help"; "card, air, ... and scripts".
std::string command_names();
std::string topic_names();

// The pages of each group of commands, in their order.
std::vector<CommandPage> tuner_command_pages();
std::vector<CommandPage> reception_command_pages();
std::vector<CommandPage> crossbar_command_pages();
std::vector<CommandPage> session_command_pages();
std::vector<CommandPage> poke_command_pages();

TopicPage card_topic();
TopicPage air_topic();
TopicPage registry_topic();
CommandPage registry_export_page();
TopicPage faults_topic();
TopicPage traces_topic();
TopicPage scripts_topic();

} // namespace tvcard::help
