// Tab completion at the shell's prompt: command names, the options of the
// command being typed, their values (tv|atsc, inside|outside, svideo|tuner|
// composite, tuner|line|mute, on|off, the channel numbers, the subjects of
// help) and file names for FILE arguments (only .json ones where a fault plan
// goes). The commands, options and values are read off the help pages, as
// the completion files are; the shell's own commands are listed here. The
// file system is reached through `list` so tests give their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvcard {

// What may stand for the word being typed: the word runs from `start` to the
// cursor and each candidate is a whole replacement for it.
struct Completion {
    std::size_t start = 0;
    std::vector<std::string> candidates;
};
using Completer = std::function<Completion(const std::string& line, std::size_t cursor)>;

// What Tab does with the candidates: one is put in whole, with a blank
// after it unless it is a folder; several put in what they share; when they
// share no more than is typed they are shown. Nothing at all rings the bell.
struct TabAction {
    std::size_t erase = 0;         // characters before the cursor taken out first
    std::string insert;            // then put in at the cursor
    std::vector<std::string> show; // or these listed under the line
};
TabAction tab_action(const std::string& line, std::size_t cursor, const Completion& found);

// The candidates in rows of columns under the line, as a terminal shows them.
std::string render_completions(const std::vector<std::string>& candidates, std::size_t columns);

struct DirectoryEntry {
    std::string name;
    bool directory = false;
};
// The entries of a folder ("" is the current one), in any order.
using DirectoryLister = std::function<std::vector<DirectoryEntry>(const std::string& folder)>;

// The command names the shell takes, in the order help lists them.
const std::vector<std::string>& shell_command_names();

// What may replace the word before the cursor, sorted.
Completion complete_shell_line(const std::string& line, std::size_t cursor,
                               const DirectoryLister& list);

// The real file system's folders.
std::vector<DirectoryEntry> list_directory(const std::string& folder);

} // namespace tvcard
