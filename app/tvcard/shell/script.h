// tvcard run SCRIPT: commands one a line, carried out in one session so that
// state carries from one to the next. "wait SECONDS" lets virtual time run; a
// '#' starts a comment, at the start of a line or of a word. The whole script
// is read and checked before anything runs, so a typo on line 20 does not
// leave a half-done scenario.
#pragma once

#include "app/tvcard/commands/commands.h"

#include <istream>
#include <string>
#include <vector>

namespace tvcard {

struct ScriptLine {
    std::size_t number = 0; // 1-based
    std::string text;       // the command as written, comment left out
    Command command;
};

struct Script {
    std::string name; // the path, or "<stdin>"
    std::vector<ScriptLine> lines;
};

// The words of one line as scripts and the shell read them: split at spaces,
// up to a word that starts with '#'.
std::vector<std::string> script_words(const std::string& line);

// Longer than any scenario a person writes; a file past it is refused.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{1} << 20;

// Throws UsageError naming the file and line of the first faulty line.
Script parse_script(std::istream& in, const std::string& name);
// "-" reads standard input. Throws UsageError when the file cannot be read.
Script read_script(const std::string& path);

} // namespace tvcard
