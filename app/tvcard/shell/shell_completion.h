// Tab completion at the shell's prompt: command names, the options of the
// command being typed, their values (tv|atsc, inside|outside, svideo|tuner|
// composite, tuner|line|mute, on|off, the channel numbers) and file names for
// FILE arguments. The file system is reached through `list` so tests give
// their own.
#pragma once

#include "app/tvcard/shell/line_editor.h"

#include <functional>
#include <string>
#include <vector>

namespace tvcard {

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
