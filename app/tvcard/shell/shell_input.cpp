#include "app/tvcard/shell/shell_input.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <cstring>

namespace tvcard {

std::optional<std::string> StreamLineSource::read_line(const std::string& prompt) {
    if (prompt_out_)
        *prompt_out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

TerminalLineSource::TerminalLineSource(int in, int out, History& history,
                                       std::optional<std::filesystem::path> history_file,
                                       Completer completer)
    : in_(in), out_(out), history_(history), history_file_(std::move(history_file)),
      editor_(&history, std::move(completer)) {}

TerminalLineSource::~TerminalLineSource() {
    leave_raw();
}

// Input bytes one by one, no echo, no signals from Ctrl-C, no flow control,
// and output as written (the editor sends its own carriage returns).
bool TerminalLineSource::enter_raw() {
    if (raw_)
        return true;
    if (::tcgetattr(in_, &cooked_) != 0)
        return false;
    termios raw = cooked_;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: what was typed ahead during a command is kept.
    if (::tcsetattr(in_, TCSANOW, &raw) != 0)
        return false;
    raw_ = true;
    return true;
}

void TerminalLineSource::leave_raw() {
    if (raw_)
        ::tcsetattr(in_, TCSANOW, &cooked_);
    raw_ = false;
}

std::optional<unsigned char> TerminalLineSource::next_byte() {
    while (pending_at_ >= pending_.size()) {
        char buffer[256];
        ssize_t got = ::read(in_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        pending_.assign(buffer, static_cast<std::size_t>(got));
        pending_at_ = 0;
    }
    return static_cast<unsigned char>(pending_[pending_at_++]);
}

void TerminalLineSource::write_out(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(out_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

std::size_t TerminalLineSource::columns() const {
    winsize size{};
    if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void TerminalLineSource::keep(const std::string& line) {
    if (history_.add(line) && history_file_)
        append_history_file(*history_file_, history_.entries().back());
}

std::optional<std::string> TerminalLineSource::read_line(const std::string& prompt) {
    if (!enter_raw()) {
        StreamLineSource plain(std::cin);
        return plain.read_line(prompt);
    }
    editor_.reset();
    auto redraw = [&] {
        write_out(render_line(prompt, editor_.line(), editor_.cursor(), columns()));
    };
    redraw();
    for (;;) {
        std::optional<unsigned char> byte = next_byte();
        if (!byte) {
            write_out("\r\n");
            leave_raw();
            return std::nullopt;
        }
        std::optional<Key> key = keys_.feed(*byte);
        if (!key)
            continue;
        switch (editor_.press(*key)) {
        case EditEvent::None:
            break;
        case EditEvent::Changed:
            redraw();
            break;
        case EditEvent::Accepted: {
            std::string line = editor_.line();
            write_out(render_line(prompt, line, line.size(), columns()) + "\r\n");
            leave_raw();
            keep(line);
            return line;
        }
        case EditEvent::Interrupted:
            write_out("^C\r\n");
            redraw();
            break;
        case EditEvent::EndOfInput:
            write_out("\r\n");
            leave_raw();
            return std::nullopt;
        case EditEvent::ShowCompletions:
            write_out(render_completions(editor_.completions(), columns()));
            redraw();
            break;
        case EditEvent::ClearScreen:
            write_out("\x1b[H\x1b[2J");
            redraw();
            break;
        case EditEvent::Bell:
            write_out("\x07");
            break;
        }
    }
}

bool terminal_can_edit(int in, int out, const char* term) {
    if (!::isatty(in) || !::isatty(out))
        return false;
    if (term == nullptr || *term == '\0')
        return false;
    return std::strcmp(term, "dumb") != 0 && std::strcmp(term, "cons25") != 0 &&
           std::strcmp(term, "emacs") != 0;
}

} // namespace tvcard
