#include "app/tvcard/shell/shell_input.h"

#include "app/tvcard/shell/editline_library.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

namespace tvcard {

namespace {

// The editor's callbacks come only from a source that was made, which
// needs the library loaded.
const EditLineLibrary& loaded() {
    std::string why;
    return *editline_library(why);
}

} // namespace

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

EditLineSource::EditLineSource(const EditLineLibrary& library, std::FILE* in, std::FILE* out,
                               History& history, std::optional<std::filesystem::path> history_file,
                               Completer completer)
    : lib_(&library), out_(out), history_(history), history_file_(std::move(history_file)),
      completer_(std::move(completer)) {
    // Characters by the terminal's encoding, so that a wide one moves as one
    // and takes its width.
    std::setlocale(LC_CTYPE, "");
    el_ = lib_->el_init("tvcard", in, out, stderr);
    recall_ = lib_->history_init();
    HistEvent event;
    lib_->history(recall_, &event, H_SETSIZE, static_cast<int>(history_.limit()));
    for (const std::string& line : history_.entries())
        lib_->history(recall_, &event, H_ENTER, line.c_str());
    lib_->el_set(el_, EL_CLIENTDATA, this);
    lib_->el_set(el_, EL_EDITOR, "emacs");
    lib_->el_set(el_, EL_HIST, lib_->history, recall_);
    lib_->el_set(el_, EL_PROMPT, &EditLineSource::prompt_of);
    // Ctrl-C while typing drops the line (a key here, a signal during a command).
    lib_->el_set(el_, EL_SETTY, "-d", "-isig", nullptr);
    // The wide call keeps the names as given; the narrow one copies them and
    // never frees the copies.
    lib_->el_wset(el_, EL_ADDFN, L"tvcard-complete", L"complete the word",
                  &EditLineSource::complete_key);
    lib_->el_wset(el_, EL_ADDFN, L"tvcard-drop-line", L"drop the line",
                  &EditLineSource::drop_line_key);
    lib_->el_set(el_, EL_BIND, "^I", "tvcard-complete", nullptr);
    lib_->el_set(el_, EL_BIND, "^C", "tvcard-drop-line", nullptr);
    // The keys of the shells people know: Ctrl-R searches back, Ctrl-W cuts
    // the word before, Ctrl-U the line before the cursor, Ctrl-arrows move by words.
    lib_->el_set(el_, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    lib_->el_set(el_, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
    lib_->el_set(el_, EL_BIND, "^U", "vi-kill-line-prev", nullptr);
    for (const char* left : {"\\e[1;5D", "\\e[5D", "\\e\\e[D"})
        lib_->el_set(el_, EL_BIND, left, "ed-prev-word", nullptr);
    for (const char* right : {"\\e[1;5C", "\\e[5C", "\\e\\e[C"})
        lib_->el_set(el_, EL_BIND, right, "em-next-word", nullptr);
    for (const char* home : {"\\e[H", "\\eOH", "\\e[1~", "\\e[7~"})
        lib_->el_set(el_, EL_BIND, home, "ed-move-to-beg", nullptr);
    for (const char* end : {"\\e[F", "\\eOF", "\\e[4~", "\\e[8~"})
        lib_->el_set(el_, EL_BIND, end, "ed-move-to-end", nullptr);
    lib_->el_set(el_, EL_BIND, "\\e[3~", "ed-delete-next-char", nullptr);
    lib_->el_set(el_, EL_BIND, "\\eOD", "ed-prev-char", nullptr);
    lib_->el_set(el_, EL_BIND, "\\eOC", "ed-next-char", nullptr);
    lib_->el_set(el_, EL_BIND, "\\eOA", "ed-prev-history", nullptr);
    lib_->el_set(el_, EL_BIND, "\\eOB", "ed-next-history", nullptr);
    // Function keys and pasted-text brackets are not text: swallowed.
    for (const char* ignored : {"\\e[15~", "\\e[17~", "\\e[18~", "\\e[19~", "\\e[20~", "\\e[21~",
                                "\\e[23~", "\\e[24~", "\\e[200~", "\\e[201~", "\\e[2~"})
        lib_->el_set(el_, EL_BIND, ignored, "ed-unassigned", nullptr);
}

EditLineSource::~EditLineSource() {
    if (el_)
        lib_->el_end(el_);
    if (recall_)
        lib_->history_end(recall_);
}

char* EditLineSource::prompt_of(editline* el) {
    EditLineSource* self = nullptr;
    loaded().el_get(el, EL_CLIENTDATA, &self);
    return self->prompt_.data();
}

std::size_t EditLineSource::columns() const {
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

unsigned char EditLineSource::complete_key(editline* el, int) {
    EditLineSource* self = nullptr;
    loaded().el_get(el, EL_CLIENTDATA, &self);
    const LineInfo* info = loaded().el_line(el);
    const std::string line(info->buffer, info->lastchar);
    const auto cursor = static_cast<std::size_t>(info->cursor - info->buffer);
    if (!self->completer_)
        return CC_REFRESH_BEEP;
    const TabAction action = tab_action(line, cursor, self->completer_(line, cursor));
    if (!action.show.empty()) {
        const std::string shown = render_completions(action.show, self->columns());
        std::fputs(shown.c_str(), self->out_);
        std::fflush(self->out_);
        return CC_REDISPLAY;
    }
    if (action.erase == 0 && action.insert.empty())
        return CC_REFRESH_BEEP;
    loaded().el_deletestr(el, static_cast<int>(action.erase));
    loaded().el_insertstr(el, action.insert.c_str());
    return CC_REFRESH;
}

unsigned char EditLineSource::drop_line_key(editline* el, int) {
    EditLineSource* self = nullptr;
    loaded().el_get(el, EL_CLIENTDATA, &self);
    self->dropped_ = true;
    std::fputs("^C", self->out_);
    return CC_NEWLINE;
}

void EditLineSource::keep(const std::string& line) {
    if (!history_.add(line))
        return;
    HistEvent event;
    lib_->history(recall_, &event, H_ENTER, history_.entries().back().c_str());
    if (history_file_)
        append_history_file(*history_file_, history_.entries().back());
}

std::optional<std::string> EditLineSource::read_line(const std::string& prompt) {
    prompt_ = prompt;
    for (;;) {
        // The editor's terminal mode before the prompt: el_gets draws the
        // prompt first and switches after, and a key that came in between
        // (seen the prompt, typed at once, pasted) would be taken by the
        // plain line mode, where Ctrl-U kills the line and arrows are text.
        lib_->el_set(el_, EL_PREP_TERM, 1);
        int count = 0;
        const char* got = lib_->el_gets(el_, &count);
        if (got == nullptr || count <= 0) {
            std::fputs("\n", out_);
            return std::nullopt;
        }
        std::string line(got, static_cast<std::size_t>(count));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (dropped_) {
            dropped_ = false;
            continue;
        }
        keep(line);
        return line;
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
