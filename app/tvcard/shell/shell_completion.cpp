#include "app/tvcard/shell/shell_completion.h"

#include "card/air/channel_plan.h"

#include <algorithm>
#include <filesystem>

namespace tvcard {

namespace {

enum class Value {
    None,    // a free value (frequency, seconds): nothing to offer
    Words,   // one of a fixed list
    Channel, // a channel of the plan
    File,
};

struct ValueSyntax {
    Value kind = Value::None;
    std::vector<std::string> words; // Words only
};

struct OptionSyntax {
    std::string name;
    ValueSyntax value;
};

// An argument that is not an option: its values, and for an action word
// ("save", "load") a FILE that follows it.
struct CommandSyntax {
    std::string name;
    std::vector<OptionSyntax> options;
    std::vector<ValueSyntax> arguments;
    std::vector<std::string> actions_with_file;
};

const ValueSyntax kNone{};
const ValueSyntax kModes{Value::Words, {"tv", "atsc"}};
const ValueSyntax kInputs{Value::Words, {"inside", "outside"}};
const ValueSyntax kChannel{Value::Channel, {}};
const ValueSyntax kFile{Value::File, {}};

const std::vector<CommandSyntax>& syntax_table() {
    static const std::vector<CommandSyntax> table = {
        {"info", {}, {}, {}},
        {"caps", {}, {}, {}},
        {"status", {}, {}, {}},
        {"regs", {}, {}, {}},
        {"tune",
         {{"--channel", kChannel}, {"--mode", kModes}, {"--input", kInputs}, {"--wait", kNone}},
         {kNone},
         {}},
        {"mode", {}, {kModes}, {}},
        {"input", {}, {kInputs}, {}},
        {"wait", {}, {kNone}, {}},
        {"scan",
         {{"--mode", kModes}, {"--first", kChannel}, {"--last", kChannel}, {"--svg", kFile}},
         {},
         {}},
        {"watch", {{"--every", kNone}, {"--svg", kFile}}, {kNone}, {}},
        {"xbar", {}, {}, {}},
        {"route",
         {{"--video", {Value::Words, {"svideo", "tuner", "composite"}}},
          {"--audio", {Value::Words, {"tuner", "line", "mute"}}}},
         {},
         {}},
        {"graph", {{"--dot", kFile}, {"--svg", kFile}}, {}, {}},
        {"trace", {}, {{Value::Words, {"on", "off", "save"}}}, {"save"}},
        {"log", {}, {{Value::Words, {"on", "off", "-1", "0", "1", "2"}}}, {}},
        {"faults", {}, {{Value::Words, {"load", "clear"}}}, {"load"}},
        {"help", {}, {}, {}},
        {"exit", {}, {}, {}},
        {"quit", {}, {}, {}},
    };
    return table;
}

const CommandSyntax* find_command(const std::string& name) {
    for (const CommandSyntax& c : syntax_table())
        if (c.name == name)
            return &c;
    return nullptr;
}

const OptionSyntax* find_option(const CommandSyntax& command, const std::string& name) {
    for (const OptionSyntax& o : command.options)
        if (o.name == name)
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
std::vector<std::string> files(const std::string& prefix, const DirectoryLister& list) {
    const std::size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
    const std::string start = prefix.substr(folder.size());
    std::vector<std::string> found;
    if (!list)
        return found;
    for (const DirectoryEntry& entry : list(folder)) {
        if (!starts_with(entry.name, start) || (entry.name[0] == '.' && start.empty()))
            continue;
        found.push_back(folder + entry.name + (entry.directory ? "/" : ""));
    }
    return found;
}

std::vector<std::string> values(const ValueSyntax& value, const std::string& prefix,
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
        found = files(prefix, list);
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

std::vector<std::string> arguments_of(const CommandSyntax& command, const LineSoFar& so_far,
                                      const DirectoryLister& list) {
    const std::vector<std::string>& words = so_far.words;
    // The value of the option just before, if it takes one.
    if (words.size() >= 2)
        if (const OptionSyntax* option = find_option(command, words.back()))
            return values(option->value, so_far.partial, list);

    std::vector<std::string> given; // the arguments that are not options or their values
    std::vector<std::string> used;  // options already there
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (const OptionSyntax* option = find_option(command, words[i])) {
            used.push_back(option->name);
            ++i;
        } else {
            given.push_back(words[i]);
        }
    }
    std::vector<std::string> found;
    if (!given.empty() &&
        std::find(command.actions_with_file.begin(), command.actions_with_file.end(),
                  given.front()) != command.actions_with_file.end()) {
        if (given.size() == 1)
            found = values(kFile, so_far.partial, list);
        return found;
    }
    // A word starting with '-' is an option, unless the command has none (log -1).
    if (given.size() < command.arguments.size() &&
        (so_far.partial.empty() || so_far.partial[0] != '-' || command.options.empty()))
        found = values(command.arguments[given.size()], so_far.partial, list);
    if (so_far.partial.empty() || so_far.partial[0] == '-')
        for (const OptionSyntax& option : command.options)
            if (std::find(used.begin(), used.end(), option.name) == used.end() &&
                starts_with(option.name, so_far.partial))
                found.push_back(option.name);
    return found;
}

} // namespace

const std::vector<std::string>& shell_command_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const CommandSyntax& c : syntax_table())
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
    } else if (const CommandSyntax* command = find_command(so_far.words.front())) {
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
