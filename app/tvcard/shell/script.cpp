#include "app/tvcard/shell/script.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/options.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tvcard {

std::vector<std::string> script_words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        if (word[0] == '#')
            break;
        words.push_back(word);
    }
    return words;
}

namespace {

Command line_command(const std::vector<std::string>& words) {
    for (const std::string& word : words)
        if (is_global_option(word))
            throw UsageError("the global option " + word + " cannot be given in a script",
                             "Give it on tvcard's command line: tvcard " + word + " run SCRIPT.");
    Command command = parse_command(words);
    if (std::holds_alternative<RunCommand>(command))
        throw UsageError("a script cannot run another script",
                         "Put the other script's lines in this one.");
    if (std::holds_alternative<ShellCommand>(command))
        throw UsageError("a script cannot start a shell", "Run 'tvcard shell' on its own.");
    if (std::holds_alternative<HelpCommand>(command))
        throw UsageError("help cannot be run from a script", "Run 'tvcard --help'.");
    return command;
}

} // namespace

Script parse_script(std::istream& in, const std::string& name) {
    Script script;
    script.name = name;
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words = script_words(line);
        if (words.empty())
            continue;
        try {
            script.lines.push_back({number, command_text(words), line_command(words)});
        } catch (const UsageError& error) {
            throw UsageError(name + ":" + std::to_string(number) + ": " + error.what(),
                             error.hint());
        }
    }
    return script;
}

Script read_script(const std::string& path) {
    if (path == "-")
        return parse_script(std::cin, "<stdin>");
    std::ifstream in(path);
    if (!in)
        throw UsageError("cannot read the script '" + path + "': " + std::strerror(errno),
                         "Give the path of a text file with one command a line.");
    return parse_script(in, path);
}

} // namespace tvcard
