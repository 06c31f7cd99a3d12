// Where the shell's lines come from. On a terminal: the line editor on raw
// termios, raw only while a line is typed so that command output and the
// drivers' messages print as usual. Elsewhere (a pipe, a file): plain lines,
// no prompt and no escape codes.
#pragma once

#include "app/tvcard/shell/line_editor.h"
#include "app/tvcard/shell/line_history.h"

#include <termios.h>

#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace tvcard {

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

// The editor on the terminal `in`/`out`. Accepted lines go to the history
// and, when a file is named, are appended to it.
class TerminalLineSource : public LineSource {
  public:
    TerminalLineSource(int in, int out, History& history,
                       std::optional<std::filesystem::path> history_file, Completer completer);
    ~TerminalLineSource() override;
    TerminalLineSource(const TerminalLineSource&) = delete;
    TerminalLineSource& operator=(const TerminalLineSource&) = delete;

    std::optional<std::string> read_line(const std::string& prompt) override;

  private:
    bool enter_raw();
    void leave_raw();
    // A byte typed, from what an earlier read brought first; nothing at end of input.
    std::optional<unsigned char> next_byte();
    void write_out(const std::string& bytes);
    std::size_t columns() const;
    void keep(const std::string& line);

    int in_;
    int out_;
    History& history_;
    std::optional<std::filesystem::path> history_file_;
    LineEditor editor_;
    KeyDecoder keys_;
    termios cooked_{};
    bool raw_ = false;
    std::string pending_;
    std::size_t pending_at_ = 0;
};

// Whether `tvcard shell` edits lines: standard input and output are both
// terminals and TERM names one that takes the cursor codes.
bool terminal_can_edit(int in, int out, const char* term);

} // namespace tvcard
