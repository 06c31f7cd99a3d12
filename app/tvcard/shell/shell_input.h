// Where the shell's lines come from. On a terminal: libedit, with emacs keys,
// history recall and Ctrl-R search, Tab completion through the shell's
// completion rules, wide characters counted by their width and long lines
// wrapped; the terminal is in libedit's mode only while a line is typed, so
// command output, the drivers' messages and Ctrl-C work as usual in between.
// Elsewhere (a pipe, a file): plain lines, no prompt and no escape codes.
#pragma once

#include "app/tvcard/shell/line_history.h"
#include "app/tvcard/shell/shell_completion.h"

#include <cstdio>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

struct editline;
struct history;

namespace tvcard {

struct EditLineLibrary;

class LineSource {
  public:
    virtual ~LineSource() = default;
    // The next line without its end; nothing at the end of input.
    virtual std::optional<std::string> read_line(const std::string& prompt) = 0;
};

// Lines of a stream; the prompt is written to `prompt_out` when given (a
// terminal too plain for editing), else not at all.
class StreamLineSource : public LineSource {
  public:
    explicit StreamLineSource(std::istream& in, std::ostream* prompt_out = nullptr)
        : in_(in), prompt_out_(prompt_out) {}
    std::optional<std::string> read_line(const std::string& prompt) override;

  private:
    std::istream& in_;
    std::ostream* prompt_out_;
};

// libedit (editline_library.h) on the terminal `in`/`out`. Accepted lines go
// to the history and, when a file is named, are appended to it.
class EditLineSource : public LineSource {
  public:
    EditLineSource(const EditLineLibrary& library, std::FILE* in, std::FILE* out, History& history,
                   std::optional<std::filesystem::path> history_file, Completer completer);
    ~EditLineSource() override;
    EditLineSource(const EditLineSource&) = delete;
    EditLineSource& operator=(const EditLineSource&) = delete;

    std::optional<std::string> read_line(const std::string& prompt) override;

  private:
    static char* prompt_of(editline* el);
    static unsigned char complete_key(editline* el, int key);
    static unsigned char drop_line_key(editline* el, int key);
    void keep(const std::string& line);
    std::size_t columns() const;

    const EditLineLibrary* lib_;
    std::FILE* out_;
    History& history_;
    std::optional<std::filesystem::path> history_file_;
    Completer completer_;
    editline* el_ = nullptr;
    history* recall_ = nullptr;
    std::string prompt_;
    bool dropped_ = false;
};

// Whether `tvcard shell` edits lines: standard input and output are both
// terminals and TERM names one that takes the cursor codes.
bool terminal_can_edit(int in, int out, const char* term);

} // namespace tvcard
