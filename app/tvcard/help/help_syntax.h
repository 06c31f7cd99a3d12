// What each command takes, read off its help page: the options (with their
// short forms and whether and what value follows) from the page's option
// terms, the arguments from its synopsis. The parser's checks of option
// names, the shell's Tab completion and the bash and zsh completion files all
// use this, so the help pages stay the one place the syntax is written.
//
// A value's placeholder says what it is: words joined by '|' are the values
// themselves, N a channel of the plan, FILE (FILE.json, FILE.reg) or SCRIPT a
// file (of that extension), COMMAND and TOPIC the names that have a help
// page; anything else (FREQUENCY, SECONDS, COUNT, LEVEL) is typed freely.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvcard::help {

enum class ValueKind { Free, Words, Channel, File, Command, Topic };

struct ValueSpec {
    ValueKind kind = ValueKind::Free;
    std::string placeholder;        // as the page writes it: "atsc|tv", "N", "FILE.json"
    std::vector<std::string> words; // Words: the values
    std::string extension;          // File: ".json", ".reg"; empty for any file

    bool operator==(const ValueSpec&) const = default;
};

struct OptionSyntax {
    std::vector<std::string> names; // the long name first, then its short forms
    std::optional<ValueSpec> value; // nothing for a flag

    bool operator==(const OptionSyntax&) const = default;
};

struct CommandSyntax {
    std::string name;
    std::vector<OptionSyntax> options;
    // One entry per argument place; alternatives ("COMMAND | TOPIC") share one.
    std::vector<std::vector<ValueSpec>> arguments;

    bool operator==(const CommandSyntax&) const = default;
};

// "atsc|tv" -> the words; "FILE.json" -> a .json file ...
ValueSpec value_of_placeholder(std::string_view placeholder);

// Every command with a page, in the order of the pages.
const std::vector<CommandSyntax>& command_syntaxes();
// The commands told on a topic's page (registry export), for completion.
const std::vector<CommandSyntax>& topic_command_syntaxes();
// The global options, from their terms.
const std::vector<OptionSyntax>& global_option_syntaxes();

const CommandSyntax* find_command_syntax(std::string_view name);
// The option one of whose names is `name`, or null.
const OptionSyntax* find_option_syntax(const std::vector<OptionSyntax>& options,
                                       std::string_view name);

} // namespace tvcard::help
