#include "app/tvcard/shell/script.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/options.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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

UsageError too_large(const std::string& name) {
    return UsageError("the script '" + name + "' is larger than " +
                          std::to_string(kMaxScriptBytes) + " bytes; not run",
                      "A script is a text file with one command a line.");
}

UsageError unreadable(const std::string& name, int error) {
    return UsageError("cannot read the script '" + name + "': " + std::strerror(error),
                      "Give the path of a text file with one command a line.");
}

// The whole text of a script file, read to its end or to the cap: a device
// that never ends (/dev/zero) is refused, and a read error is an error, not
// the end of the file.
std::string file_text(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw unreadable(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw unreadable(path, EISDIR);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw unreadable(path, error);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxScriptBytes) {
            ::close(fd);
            throw too_large(path);
        }
    }
    ::close(fd);
    return text;
}

std::string stream_text(std::istream& in, const std::string& name) {
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes)
            throw too_large(name);
    }
    if (in.bad())
        throw unreadable(name, errno);
    return text;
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
    const std::string name = path == "-" ? "<stdin>" : path;
    std::istringstream in(path == "-" ? stream_text(std::cin, name) : file_text(path));
    return parse_script(in, name);
}

} // namespace tvcard
