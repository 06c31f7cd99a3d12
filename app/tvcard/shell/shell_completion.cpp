#include "app/tvcard/shell/shell_completion.h"

#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_syntax.h"
#include "card/air/channel_plan.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace tvcard {

namespace {

enum class Value {
    None,    // a free value (frequency, seconds): nothing to offer
    Words,   // one of a fixed list
    Channel, // a channel of the plan
    File,
};

struct ShellValueSyntax {
    Value kind = Value::None;
    std::vector<std::string> words; // Words only
    std::string extension;          // File: only files ending so (and folders)
};

struct ShellOptionSyntax {
    std::vector<std::string> names; // the long one, offered, then its short forms
    std::optional<ShellValueSyntax> value;
};

// An argument that is not an option: its values, and for an action word
// ("save", "load") a FILE that follows it.
struct ShellCommandSyntax {
    std::string name;
    std::vector<ShellOptionSyntax> options;
    std::vector<ShellValueSyntax> arguments;
    std::vector<std::pair<std::string, ShellValueSyntax>> actions_with_file;
};

const ShellValueSyntax kFile{Value::File, {}, ""};

std::vector<std::string> help_subjects() {
    std::vector<std::string> names;
    for (const help::CommandPage& page : help::command_pages())
        names.emplace_back(page.name);
    for (const help::TopicPage& page : help::topic_pages())
        names.emplace_back(page.name);
    return names;
}

ShellValueSyntax value_syntax(const help::ValueSpec& value) {
    switch (value.kind) {
    case help::ValueKind::Words:
        return {Value::Words, value.words, ""};
    case help::ValueKind::Channel:
        return {Value::Channel, {}, ""};
    case help::ValueKind::File:
        return {Value::File, {}, value.extension};
    case help::ValueKind::Command:
    case help::ValueKind::Topic:
        return {Value::Words, help_subjects(), ""};
    case help::ValueKind::Free:
        break;
    }
    return {};
}

// A place with alternatives (COMMAND | TOPIC) offers what each offers.
ShellValueSyntax place_syntax(const std::vector<help::ValueSpec>& place) {
    ShellValueSyntax merged;
    for (const help::ValueSpec& value : place) {
        ShellValueSyntax one = value_syntax(value);
        if (merged.kind == Value::None)
            merged = one;
        else if (one.kind == Value::Words && merged.kind == Value::Words)
            merged.words.insert(merged.words.end(), one.words.begin(), one.words.end());
    }
    return merged;
}

ShellCommandSyntax from_page(const help::CommandSyntax& syntax) {
    ShellCommandSyntax command{syntax.name, {}, {}, {}};
    for (const help::OptionSyntax& option : syntax.options) {
        ShellOptionSyntax syntax{option.names, std::nullopt};
        if (option.value)
            syntax.value = value_syntax(*option.value);
        command.options.push_back(syntax);
    }
    for (const auto& place : syntax.arguments)
        command.arguments.push_back(place_syntax(place));
    return command;
}

// The commands of the help pages, less those the shell refuses (run, shell),
// those told on a topic's page (registry export), and the shell's own.
const std::vector<ShellCommandSyntax>& syntax_table() {
    static const std::vector<ShellCommandSyntax> table = [] {
        std::vector<ShellCommandSyntax> list;
        for (const help::CommandSyntax& syntax : help::command_syntaxes())
            if (syntax.name != "run" && syntax.name != "shell")
                list.push_back(from_page(syntax));
        for (const help::CommandSyntax& syntax : help::topic_command_syntaxes())
            list.push_back(from_page(syntax));
        list.push_back(
            {"trace", {}, {{Value::Words, {"on", "off", "save"}, ""}}, {{"save", kFile}}});
        list.push_back({"log", {}, {{Value::Words, {"on", "off", "-1", "0", "1", "2"}, ""}}, {}});
        list.push_back({"faults",
                        {},
                        {{Value::Words, {"load", "clear"}, ""}},
                        {{"load", {Value::File, {}, ".json"}}}});
        list.push_back({"exit", {}, {}, {}});
        list.push_back({"quit", {}, {}, {}});
        return list;
    }();
    return table;
}

const ShellCommandSyntax* find_command(const std::string& name) {
    for (const ShellCommandSyntax& c : syntax_table())
        if (c.name == name)
            return &c;
    return nullptr;
}

const ShellOptionSyntax* find_option(const ShellCommandSyntax& command, const std::string& name) {
    for (const ShellOptionSyntax& o : command.options)
        for (const std::string& known : o.names)
            if (known == name)
                return &o;
    return nullptr;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

void add_matching(std::vector<std::string>& into, const std::vector<std::string>& words,
                  const std::string& prefix) {
    for (const std::string& w : words)
        if (starts_with(w, prefix))
            into.push_back(w);
}

std::vector<std::string> channels(const std::string& prefix) {
    std::vector<std::string> found;
    for (unsigned c = card::kFirstChannel; c <= card::kLastChannel; ++c)
        if (card::valid_channel(c) && starts_with(std::to_string(c), prefix))
            found.push_back(std::to_string(c));
    return found;
}

// Folders end in '/'; names starting with a dot only when the word does.
std::vector<std::string> files(const std::string& prefix, const std::string& extension,
                               const DirectoryLister& list) {
    const std::size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
    const std::string start = prefix.substr(folder.size());
    std::vector<std::string> found;
    if (!list)
        return found;
    for (const DirectoryEntry& entry : list(folder)) {
        if (!starts_with(entry.name, start) || (entry.name[0] == '.' && start.empty()))
            continue;
        if (!entry.directory && !extension.empty() && !entry.name.ends_with(extension))
            continue;
        found.push_back(folder + entry.name + (entry.directory ? "/" : ""));
    }
    return found;
}

std::vector<std::string> values(const ShellValueSyntax& value, const std::string& prefix,
                                const DirectoryLister& list) {
    std::vector<std::string> found;
    switch (value.kind) {
    case Value::None:
        break;
    case Value::Words:
        add_matching(found, value.words, prefix);
        break;
    case Value::Channel:
        found = channels(prefix);
        break;
    case Value::File:
        found = files(prefix, value.extension, list);
        break;
    }
    return found;
}

// The words before the one being completed, and where that one starts.
struct LineSoFar {
    std::vector<std::string> words;
    std::size_t start = 0;
    std::string partial;
};

LineSoFar split(const std::string& line, std::size_t cursor) {
    LineSoFar so_far;
    std::size_t i = 0;
    while (i < cursor) {
        while (i < cursor && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t begin = i;
        while (i < cursor && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i == cursor) {
            so_far.start = begin;
            so_far.partial = line.substr(begin, cursor - begin);
        } else {
            so_far.words.push_back(line.substr(begin, i - begin));
        }
    }
    if (cursor == 0 || line[cursor - 1] == ' ' || line[cursor - 1] == '\t') {
        so_far.start = cursor;
        so_far.partial.clear();
    }
    return so_far;
}

std::vector<std::string> arguments_of(const ShellCommandSyntax& command, const LineSoFar& so_far,
                                      const DirectoryLister& list) {
    const std::vector<std::string>& words = so_far.words;
    // The value of the option just before, if it takes one.
    if (words.size() >= 2)
        if (const ShellOptionSyntax* option = find_option(command, words.back());
            option && option->value)
            return values(*option->value, so_far.partial, list);

    std::vector<std::string> given; // the arguments that are not options or their values
    std::vector<std::string> used;  // options already there
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (const ShellOptionSyntax* option = find_option(command, words[i])) {
            used.push_back(option->names.front());
            if (option->value)
                ++i;
        } else {
            given.push_back(words[i]);
        }
    }
    std::vector<std::string> found;
    // A command whose first word is a keyword (registry export) takes its
    // options after the keyword.
    const bool keyword_first = !command.arguments.empty() &&
                               command.arguments.front().kind == Value::Words &&
                               command.arguments.front().words.size() == 1;
    if (!given.empty())
        for (const auto& [action, file] : command.actions_with_file)
            if (given.front() == action)
                return given.size() == 1 ? values(file, so_far.partial, list) : found;
    // A word starting with '-' is an option, unless the command has none (log -1).
    if (given.size() < command.arguments.size() &&
        (so_far.partial.empty() || so_far.partial[0] != '-' || command.options.empty()))
        found = values(command.arguments[given.size()], so_far.partial, list);
    if ((so_far.partial.empty() || so_far.partial[0] == '-') && !(keyword_first && given.empty()))
        for (const ShellOptionSyntax& option : command.options)
            if (std::find(used.begin(), used.end(), option.names.front()) == used.end() &&
                starts_with(option.names.front(), so_far.partial))
                found.push_back(option.names.front());
    return found;
}

} // namespace

const std::vector<std::string>& shell_command_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ShellCommandSyntax& c : syntax_table())
            list.push_back(c.name);
        return list;
    }();
    return names;
}

Completion complete_shell_line(const std::string& line, std::size_t cursor,
                               const DirectoryLister& list) {
    cursor = std::min(cursor, line.size());
    LineSoFar so_far = split(line, cursor);
    Completion completion;
    completion.start = so_far.start;
    if (so_far.words.empty()) {
        add_matching(completion.candidates, shell_command_names(), so_far.partial);
    } else if (const ShellCommandSyntax* command = find_command(so_far.words.front())) {
        completion.candidates = arguments_of(*command, so_far, list);
    }
    // Numbers (channels) in their order, the rest as words.
    auto number = [](const std::string& w) {
        return !w.empty() &&
               std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::sort(completion.candidates.begin(), completion.candidates.end(),
              [&](const std::string& a, const std::string& b) {
                  if (number(a) && number(b) && a.size() != b.size())
                      return a.size() < b.size();
                  return a < b;
              });
    completion.candidates.erase(
        std::unique(completion.candidates.begin(), completion.candidates.end()),
        completion.candidates.end());
    return completion;
}

namespace {

std::string common_prefix(const std::vector<std::string>& words) {
    std::string shared = words.front();
    for (const std::string& w : words) {
        std::size_t n = 0;
        while (n < shared.size() && n < w.size() && shared[n] == w[n])
            ++n;
        shared.resize(n);
    }
    return shared;
}

// Characters, not bytes: what a terminal moves over (wide ones aside).
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

TabAction tab_action(const std::string& line, std::size_t cursor, const Completion& found) {
    TabAction action;
    cursor = std::min(cursor, line.size());
    if (found.candidates.empty() || found.start > cursor)
        return action;
    const std::string word = line.substr(found.start, cursor - found.start);
    std::string target;
    if (found.candidates.size() == 1) {
        target = found.candidates.front();
        if (target.empty() || target.back() != '/')
            target += ' ';
    } else {
        std::string shared = common_prefix(found.candidates);
        if (shared.size() <= word.size() || !starts_with(shared, word)) {
            action.show = found.candidates;
            return action;
        }
        target = shared;
    }
    if (starts_with(target, word)) {
        action.insert = target.substr(word.size());
    } else {
        action.erase = characters(word);
        action.insert = target;
    }
    return action;
}

std::string render_completions(const std::vector<std::string>& candidates, std::size_t columns) {
    std::size_t widest = 0;
    for (const std::string& c : candidates)
        widest = std::max(widest, characters(c));
    const std::size_t cell = widest + 2;
    const std::size_t per_row = std::max<std::size_t>(1, columns / cell);
    const std::size_t rows = (candidates.size() + per_row - 1) / per_row;
    std::string out = "\r\n";
    for (std::size_t row = 0; row < rows; ++row) {
        std::string text;
        for (std::size_t i = row; i < candidates.size(); i += rows) {
            const std::string& c = candidates[i];
            text += c;
            if (i + rows < candidates.size())
                text += std::string(cell - characters(c), ' ');
        }
        out += text + "\r\n";
    }
    return out;
}

std::vector<DirectoryEntry> list_directory(const std::string& folder) {
    std::vector<DirectoryEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        entries.push_back({it->path().filename().string(), it->is_directory(kind_error)});
    }
    return entries;
}

} // namespace tvcard
