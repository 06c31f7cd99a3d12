#include "app/tvcard/help/completion_scripts.h"

#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_syntax.h"

#include "card/air/channel_plan.h"

namespace tvcard {

namespace {

using namespace help;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

std::vector<std::string> channels() {
    std::vector<std::string> list;
    for (unsigned c = card::kFirstChannel; c <= card::kLastChannel; ++c)
        if (card::valid_channel(c))
            list.push_back(std::to_string(c));
    return list;
}

std::vector<std::string> completed_command_names() {
    std::vector<std::string> names;
    for (const CommandPage& page : command_pages())
        names.emplace_back(page.name);
    return names;
}

// What is completed: the commands with a page, then those told on a topic's
// page (registry export), each with the page its option texts come from.
struct CompletedCommand {
    const CommandPage& page;
    const CommandSyntax& syntax;
};

std::vector<CompletedCommand> completed_commands() {
    std::vector<CompletedCommand> list;
    for (std::size_t i = 0; i < command_pages().size(); ++i)
        list.push_back({command_pages()[i], command_syntaxes()[i]});
    for (std::size_t i = 0; i < topic_command_pages().size(); ++i)
        list.push_back({topic_command_pages()[i], topic_command_syntaxes()[i]});
    return list;
}

std::vector<std::string> completed_topic_names() {
    std::vector<std::string> names;
    for (const TopicPage& page : topic_pages())
        names.emplace_back(page.name);
    return names;
}

std::vector<std::string> words_of(const ValueSpec& value) {
    switch (value.kind) {
    case ValueKind::Words:
        return value.words;
    case ValueKind::Channel:
        return channels();
    case ValueKind::Command:
        return completed_command_names();
    case ValueKind::Topic:
        return completed_topic_names();
    case ValueKind::File:
    case ValueKind::Free:
        break;
    }
    return {};
}

std::vector<std::string> option_names(const std::vector<OptionSyntax>& options, bool with_value) {
    std::vector<std::string> names;
    for (const OptionSyntax& option : options)
        if (option.value.has_value() == with_value || !with_value)
            names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

std::vector<std::string> long_names(const std::vector<OptionSyntax>& options) {
    std::vector<std::string> names;
    for (const OptionSyntax& option : options)
        names.push_back(option.names.front());
    return names;
}

// ---- bash --------------------------------------------------------------

// The shell words that set COMPREPLY for a value.
std::string bash_value(const ValueSpec& value) {
    if (value.kind == ValueKind::File) {
        if (value.placeholder == "DIR")
            return "_tvcard_dirs";
        return "_tvcard_files '" + value.extension + "'";
    }
    const std::vector<std::string> words = words_of(value);
    if (words.empty())
        return "COMPREPLY=()";
    return "_tvcard_words '" + joined(words) + "'";
}

std::string bash_option_values(const std::vector<OptionSyntax>& options,
                               const std::string& indent) {
    std::string out;
    for (const OptionSyntax& option : options) {
        if (!option.value)
            continue;
        std::string names;
        for (const std::string& n : option.names)
            names += (names.empty() ? "" : "|") + n;
        out += indent + names + ") " + bash_value(*option.value) + "; return ;;\n";
    }
    return out;
}

std::string bash_command(const CommandSyntax& syntax) {
    std::string out = "    " + syntax.name + ")\n";
    out += "        case \"$prev\" in\n";
    out += bash_option_values(syntax.options, "        ");
    out += "        esac\n";
    out += "        if [[ $cur == -* ]]; then\n";
    out += "            _tvcard_words '" + joined(long_names(syntax.options)) +
           " '\"$globals\"\n            return\n        fi\n";
    if (!syntax.arguments.empty()) {
        out += "        case $(_tvcard_place \"$at\" '" +
               joined(option_names(syntax.options, true)) + "') in\n";
        for (std::size_t i = 0; i < syntax.arguments.size(); ++i) {
            // Alternatives at one place: the values of each.
            std::vector<std::string> words;
            std::string file_value;
            for (const ValueSpec& value : syntax.arguments[i]) {
                if (value.kind == ValueKind::File)
                    file_value = bash_value(value);
                for (const std::string& w : words_of(value))
                    words.push_back(w);
            }
            std::string action = !file_value.empty() ? file_value
                                 : words.empty()     ? std::string("COMPREPLY=()")
                                                     : "_tvcard_words '" + joined(words) + "'";
            out += "        " + std::to_string(i) + ") " + action + " ;;\n";
        }
        out += "        esac\n";
    }
    out += "        ;;\n";
    return out;
}

// ---- zsh ---------------------------------------------------------------

// A description fit for _arguments: the first clause, no brackets or colons.
std::string zsh_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ';' || c == '(' || c == '.')
            break;
        if (c == '[' || c == ']' || c == ':' || c == '\'' || c == '\\' || c == '`' || c == '$')
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.size() > 70)
        out = out.substr(0, 67) + "...";
    return out;
}

std::string zsh_action(const ValueSpec& value) {
    if (value.kind == ValueKind::File) {
        if (value.placeholder == "DIR")
            return "_files -/";
        return value.extension.empty() ? "_files" : "_files -g \"*" + value.extension + "\"";
    }
    const std::vector<std::string> words = words_of(value);
    return words.empty() ? " " : "(" + joined(words) + ")";
}

std::string zsh_options(const std::vector<OptionSyntax>& options, const std::vector<Term>& terms) {
    std::string out;
    for (const OptionSyntax& option : options) {
        std::string text;
        const std::string& name = option.names.front();
        for (const Term& term : terms)
            if (term.term.starts_with(name) &&
                (term.term.size() == name.size() || term.term[name.size()] == ' ' ||
                 term.term[name.size()] == ','))
                text = zsh_text(term.text);
        for (const std::string& name : option.names) {
            out += "    '" + name + "[" + text + "]";
            if (option.value)
                out += ":" + zsh_text(option.value->placeholder) + ":" + zsh_action(*option.value);
            out += "' \\\n";
        }
    }
    return out;
}

} // namespace

std::string bash_completion_script() {
    std::string out = "# bash completion for tvcard, made from its help pages; do not edit.\n";
    out += "_tvcard_words() { COMPREPLY=($(compgen -W \"$1\" -- \"$cur\")); }\n";
    out += "_tvcard_dirs() { COMPREPLY=($(compgen -d -- \"$cur\")); }\n";
    out += "# Files ending in $1 (any file without it) and folders to walk into.\n";
    out += "_tvcard_files() {\n"
           "    local IFS=$'\\n'\n"
           "    if [[ -n $1 ]]; then\n"
           "        COMPREPLY=($(compgen -f -X \"!*$1\" -- \"$cur\") $(compgen -d -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "    compopt -o filenames 2>/dev/null\n"
           "}\n";
    out +=
        "# Which argument of the command the cursor is on: the words from $1 up to\n"
        "# the cursor that are neither options nor the values of the options in $2.\n"
        "_tvcard_place() {\n"
        "    local i=$1 n=0 w\n"
        "    while (( i < COMP_CWORD )); do\n"
        "        w=${COMP_WORDS[i]}\n"
        "        if [[ \" $2 $_tvcard_valued \" == *\" $w \"* ]]; then (( i += 2 )); continue; fi\n"
        "        [[ $w == -* ]] || (( n++ ))\n"
        "        (( i++ ))\n"
        "    done\n"
        "    echo $n\n"
        "}\n";
    out += "_tvcard_valued='" + joined(option_names(global_option_syntaxes(), true)) + "'\n";
    out += "_tvcard() {\n";
    out += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n";
    out += "    local globals='" + joined(long_names(global_option_syntaxes())) + "'\n";
    out += "    COMPREPLY=()\n";
    out += "    case \"$prev\" in\n";
    out += bash_option_values(global_option_syntaxes(), "    ");
    out += "    esac\n";
    out += "    # The command: the first word that is neither a global option nor its value.\n";
    out += "    local i=1 command='' at=0\n"
           "    while (( i < COMP_CWORD )); do\n"
           "        local w=${COMP_WORDS[i]}\n"
           "        if [[ \" $_tvcard_valued \" == *\" $w \"* ]]; then (( i += 2 )); continue; fi\n"
           "        if [[ $w != -* ]]; then command=$w; at=$(( i + 1 )); break; fi\n"
           "        (( i++ ))\n"
           "    done\n";
    std::vector<std::string> commands;
    for (const CompletedCommand& command : completed_commands())
        commands.push_back(command.syntax.name);
    out += "    if [[ -z $command ]]; then\n"
           "        if [[ $cur == -* ]]; then _tvcard_words \"$globals\"; else _tvcard_words '" +
           joined(commands) + "'; fi\n        return\n    fi\n";
    out += "    case \"$command\" in\n";
    for (const CompletedCommand& command : completed_commands())
        out += bash_command(command.syntax);
    out += "    esac\n}\ncomplete -F _tvcard tvcard\n";
    return out;
}

std::string zsh_completion_script() {
    std::string out = "#compdef tvcard\n# zsh completion for tvcard, made from its help pages; "
                      "do not edit.\n";
    out += "_tvcard() {\n  local curcontext=$curcontext state line\n  local -a commands\n";
    out += "  commands=(\n";
    for (const CompletedCommand& command : completed_commands())
        out +=
            "    '" + std::string(command.page.name) + ":" + zsh_text(command.page.summary) + "'\n";
    out += "  )\n";
    out += "  _arguments -C \\\n" + zsh_options(global_option_syntaxes(), global_options()) +
           "    '1:command:->command' \\\n    '*::argument:->argument' && return\n";
    out += "  case $state in\n  command) _describe command commands ;;\n  argument)\n";
    out += "    case $words[1] in\n";
    for (const CompletedCommand& command : completed_commands()) {
        const CommandSyntax& syntax = command.syntax;
        out += "    " + syntax.name + ")\n      _arguments \\\n";
        std::string options = zsh_options(syntax.options, command.page.options);
        std::string globals = zsh_options(global_option_syntaxes(), global_options());
        for (std::string* block : {&options, &globals}) {
            std::string indented;
            std::size_t at = 0;
            while (at < block->size()) {
                std::size_t end = block->find('\n', at);
                indented += "    " + block->substr(at, end - at + 1);
                at = end + 1;
            }
            out += indented;
        }
        for (std::size_t i = 0; i < syntax.arguments.size(); ++i) {
            const ValueSpec& value = syntax.arguments[i].front();
            std::vector<std::string> words;
            for (const ValueSpec& alternative : syntax.arguments[i])
                for (const std::string& w : words_of(alternative))
                    words.push_back(w);
            std::string action = value.kind == ValueKind::File ? zsh_action(value)
                                 : words.empty()               ? std::string(" ")
                                                               : "(" + joined(words) + ")";
            out += "        '" + std::to_string(i + 1) + ":" + zsh_text(value.placeholder) + ":" +
                   action + "' \\\n";
        }
        out += "        && return ;;\n";
    }
    out += "    esac ;;\n  esac\n}\n_tvcard \"$@\"\n";
    return out;
}

} // namespace tvcard
