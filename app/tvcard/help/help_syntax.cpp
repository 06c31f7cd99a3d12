#include "app/tvcard/help/help_syntax.h"

#include "app/tvcard/help/help_model.h"

#include <cctype>
#include <functional>
#include <map>
#include <mutex>

namespace tvcard::help {

namespace {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        std::size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + separator.size());
    }
}

bool is_lower_word(std::string_view text) {
    for (char c : text)
        if (std::isupper(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

// "--count COUNT, -c COUNT": each form is a name and perhaps its value.
OptionSyntax option_of_term(std::string_view term) {
    OptionSyntax option;
    for (const std::string& form : split(term, ", ")) {
        std::size_t space = form.find(' ');
        option.names.push_back(form.substr(0, space));
        if (space != std::string::npos && !option.value)
            option.value = value_of_placeholder(std::string_view(form).substr(space + 1));
    }
    return option;
}

std::vector<OptionSyntax> options_of_terms(const std::vector<Term>& terms) {
    std::vector<OptionSyntax> options;
    for (const Term& term : terms)
        if (term.term.starts_with("-"))
            options.push_back(option_of_term(term.term));
    return options;
}

// The synopsis after the command's name, brackets set aside: an option's
// placeholder goes with it (unless a bracket closes after the option, as in
// "[--crossbar] FILE.reg"); other words are argument places, and '|'
// between two of them makes them alternatives for one place.
std::vector<std::vector<ValueSpec>> arguments_of_synopsis(std::string_view synopsis) {
    std::vector<std::string> tokens;
    std::vector<bool> closed; // the token ended a bracket
    for (const std::string& word : split(synopsis, " ")) {
        std::string token;
        for (char c : word)
            if (c != '[' && c != ']')
                token += c;
        if (!token.empty()) {
            tokens.push_back(token);
            closed.push_back(word.ends_with("]"));
        }
    }
    std::vector<std::vector<ValueSpec>> places;
    bool alternative = false;
    bool after_argument = false;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "|") {
            alternative = after_argument;
            continue;
        }
        if (token.starts_with("-")) {
            if (!closed[i] && i + 1 < tokens.size() && !tokens[i + 1].starts_with("-") &&
                tokens[i + 1] != "|")
                ++i;
            after_argument = alternative = false;
            continue;
        }
        if (alternative && !places.empty())
            places.back().push_back(value_of_placeholder(token));
        else
            places.push_back({value_of_placeholder(token)});
        after_argument = true;
        alternative = false;
    }
    return places;
}

} // namespace

ValueSpec value_of_placeholder(std::string_view placeholder) {
    ValueSpec value;
    value.placeholder = placeholder;
    if (placeholder.find('{') != std::string_view::npos) {
        // A notation of its own ("{w|r}LENGTH@ADDRESS"), typed freely.
    } else if (placeholder.find('|') != std::string_view::npos || is_lower_word(placeholder)) {
        value.kind = ValueKind::Words;
        value.words = split(placeholder, "|");
    } else if (placeholder == "N") {
        value.kind = ValueKind::Channel;
    } else if (placeholder == "COMMAND") {
        value.kind = ValueKind::Command;
    } else if (placeholder == "TOPIC") {
        value.kind = ValueKind::Topic;
    } else if (placeholder == "SCRIPT" || placeholder.starts_with("FILE") || placeholder == "DIR") {
        value.kind = ValueKind::File;
        std::size_t dot = placeholder.find('.');
        if (dot != std::string_view::npos)
            value.extension = placeholder.substr(dot);
    }
    return value;
}

namespace {

CommandSyntax syntax_of(const CommandPage& page) {
    return CommandSyntax{std::string(page.name), options_of_terms(page.options),
                         arguments_of_synopsis(page.synopsis)};
}

std::vector<CommandSyntax> syntaxes_of(const std::vector<CommandPage>& pages) {
    std::vector<CommandSyntax> list;
    for (const CommandPage& page : pages)
        list.push_back(syntax_of(page));
    return list;
}

} // namespace

const std::vector<CommandSyntax>& command_syntaxes() {
    static const std::vector<CommandSyntax> syntaxes = syntaxes_of(command_pages());
    return syntaxes;
}

const std::vector<CommandSyntax>& topic_command_syntaxes() {
    static const std::vector<CommandSyntax> syntaxes = syntaxes_of(topic_command_pages());
    return syntaxes;
}

const std::vector<OptionSyntax>& global_option_syntaxes() {
    static const std::vector<OptionSyntax> syntaxes = options_of_terms(global_options());
    return syntaxes;
}

// A command line names one command: only its page's syntax is worked out
// (reading every page's was most of parsing a tune's command line), and kept.
const CommandSyntax* find_command_syntax(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, CommandSyntax, std::less<>> worked_out;
    std::lock_guard lock(mutex);
    if (const auto found = worked_out.find(name); found != worked_out.end())
        return &found->second;
    for (const CommandPage& page : command_pages())
        if (page.name == name)
            return &worked_out.emplace(std::string(name), syntax_of(page)).first->second;
    return nullptr;
}

const OptionSyntax* find_option_syntax(const std::vector<OptionSyntax>& options,
                                       std::string_view name) {
    for (const OptionSyntax& option : options)
        for (const std::string& known : option.names)
            if (known == name)
                return &option;
    return nullptr;
}

} // namespace tvcard::help
