#include "app/tvcard/shell/line_editor.h"

#include <algorithm>

namespace tvcard {

namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Columns taken by the text, a UTF-8 character one column.
std::size_t width(const std::string& text, std::size_t from, std::size_t to) {
    std::size_t columns = 0;
    for (std::size_t i = from; i < to; ++i)
        if (!continuation(text[i]))
            ++columns;
    return columns;
}

std::string common_prefix(const std::vector<std::string>& words) {
    std::string prefix = words.front();
    for (const std::string& w : words) {
        std::size_t n = 0;
        while (n < prefix.size() && n < w.size() && prefix[n] == w[n])
            ++n;
        prefix.resize(n);
    }
    // Never cut a UTF-8 character in two.
    while (!prefix.empty() && continuation(prefix.back()))
        prefix.pop_back();
    if (!prefix.empty() && static_cast<unsigned char>(prefix.back()) >= 0xC0)
        prefix.pop_back();
    return prefix;
}

} // namespace

LineEditor::LineEditor(History* history, Completer completer)
    : history_(history), completer_(std::move(completer)) {
    reset();
}

void LineEditor::reset() {
    buffer_.clear();
    cursor_ = 0;
    typed_.clear();
    completions_.clear();
    recall_index_ = history_ ? history_->entries().size() : 0;
}

std::size_t LineEditor::previous_char(std::size_t at) const {
    if (at == 0)
        return 0;
    --at;
    while (at > 0 && continuation(buffer_[at]))
        --at;
    return at;
}

std::size_t LineEditor::next_char(std::size_t at) const {
    if (at >= buffer_.size())
        return buffer_.size();
    ++at;
    while (at < buffer_.size() && continuation(buffer_[at]))
        ++at;
    return at;
}

std::size_t LineEditor::word_start(std::size_t at) const {
    while (at > 0 && blank(buffer_[at - 1]))
        --at;
    while (at > 0 && !blank(buffer_[at - 1]))
        --at;
    return at;
}

std::size_t LineEditor::word_end(std::size_t at) const {
    while (at < buffer_.size() && blank(buffer_[at]))
        ++at;
    while (at < buffer_.size() && !blank(buffer_[at]))
        ++at;
    return at;
}

EditEvent LineEditor::insert(const std::string& text) {
    buffer_.insert(cursor_, text);
    cursor_ += text.size();
    return EditEvent::Changed;
}

EditEvent LineEditor::erase(std::size_t from, std::size_t to) {
    if (from >= to)
        return EditEvent::None;
    buffer_.erase(from, to - from);
    cursor_ = from;
    return EditEvent::Changed;
}

EditEvent LineEditor::move_to(std::size_t position) {
    if (position == cursor_)
        return EditEvent::None;
    cursor_ = position;
    return EditEvent::Changed;
}

// Up is step -1 (older), down +1. The line being typed is kept aside while
// older lines are shown and comes back below the newest.
EditEvent LineEditor::recall(int step) {
    if (history_ == nullptr)
        return EditEvent::Bell;
    const std::vector<std::string>& entries = history_->entries();
    recall_index_ = std::min(recall_index_, entries.size());
    if ((step < 0 && recall_index_ == 0) || (step > 0 && recall_index_ == entries.size()))
        return EditEvent::Bell;
    if (recall_index_ == entries.size())
        typed_ = buffer_;
    recall_index_ = step < 0 ? recall_index_ - 1 : recall_index_ + 1;
    buffer_ = recall_index_ == entries.size() ? typed_ : entries[recall_index_];
    cursor_ = buffer_.size();
    return EditEvent::Changed;
}

// One candidate: it replaces the word, and a space follows unless it is a
// folder to go on into. Several: what they share is filled in; when that adds
// nothing, they are shown.
EditEvent LineEditor::complete() {
    if (!completer_)
        return EditEvent::Bell;
    Completion found = completer_(buffer_, cursor_);
    if (found.candidates.empty() || found.start > cursor_)
        return EditEvent::Bell;
    const std::string word = buffer_.substr(found.start, cursor_ - found.start);
    if (found.candidates.size() == 1) {
        std::string whole = found.candidates.front();
        if (whole.empty() || whole.back() != '/')
            whole += ' ';
        buffer_.replace(found.start, cursor_ - found.start, whole);
        cursor_ = found.start + whole.size();
        return EditEvent::Changed;
    }
    std::string shared = common_prefix(found.candidates);
    if (shared.size() > word.size() && shared.compare(0, word.size(), word) == 0) {
        buffer_.replace(found.start, cursor_ - found.start, shared);
        cursor_ = found.start + shared.size();
        return EditEvent::Changed;
    }
    completions_ = found.candidates;
    return EditEvent::ShowCompletions;
}

EditEvent LineEditor::press(const Key& key) {
    switch (key.kind) {
    case KeyKind::Char:
        return insert(std::string(1, key.ch));
    case KeyKind::Enter:
        return EditEvent::Accepted;
    case KeyKind::Backspace:
        return cursor_ == 0 ? EditEvent::Bell : erase(previous_char(cursor_), cursor_);
    case KeyKind::Delete:
        return cursor_ == buffer_.size() ? EditEvent::Bell : erase(cursor_, next_char(cursor_));
    case KeyKind::Left:
        return move_to(previous_char(cursor_));
    case KeyKind::Right:
        return move_to(next_char(cursor_));
    case KeyKind::WordLeft:
        return move_to(word_start(cursor_));
    case KeyKind::WordRight:
        return move_to(word_end(cursor_));
    case KeyKind::Home:
        return move_to(0);
    case KeyKind::End:
        return move_to(buffer_.size());
    case KeyKind::Up:
        return recall(-1);
    case KeyKind::Down:
        return recall(+1);
    case KeyKind::Tab:
        return complete();
    case KeyKind::KillToEnd:
        return erase(cursor_, buffer_.size());
    case KeyKind::KillToStart:
        buffer_.erase(0, cursor_);
        cursor_ = 0;
        return EditEvent::Changed;
    case KeyKind::KillWord:
        return erase(word_start(cursor_), cursor_);
    case KeyKind::Interrupt:
        reset();
        return EditEvent::Interrupted;
    case KeyKind::EndOfInput:
        if (buffer_.empty())
            return EditEvent::EndOfInput;
        return cursor_ == buffer_.size() ? EditEvent::Bell : erase(cursor_, next_char(cursor_));
    case KeyKind::ClearScreen:
        return EditEvent::ClearScreen;
    }
    return EditEvent::None;
}

// The line scrolls sideways when it does not fit: the part shown starts as
// late as needed to keep the cursor on screen, with one column left free so
// the terminal never wraps.
std::string render_line(const std::string& prompt, const std::string& line, std::size_t cursor,
                        std::size_t columns) {
    const std::size_t prompt_width = width(prompt, 0, prompt.size());
    const std::size_t room =
        columns > prompt_width + 1 ? columns - prompt_width - 1 : std::size_t{1};
    cursor = std::min(cursor, line.size());
    std::size_t first = 0;
    while (width(line, first, cursor) >= room) {
        ++first;
        while (first < line.size() && continuation(line[first]))
            ++first;
    }
    std::size_t last = first;
    std::size_t shown = 0;
    while (last < line.size() && shown < room) {
        ++last;
        while (last < line.size() && continuation(line[last]))
            ++last;
        ++shown;
    }
    std::string out = "\r" + prompt + line.substr(first, last - first) + "\x1b[0K\r";
    const std::size_t column = prompt_width + width(line, first, cursor);
    if (column > 0)
        out += "\x1b[" + std::to_string(column) + "C";
    return out;
}

std::string render_completions(const std::vector<std::string>& candidates, std::size_t columns) {
    std::size_t widest = 0;
    for (const std::string& c : candidates)
        widest = std::max(widest, width(c, 0, c.size()));
    const std::size_t cell = widest + 2;
    const std::size_t per_row = std::max<std::size_t>(1, columns / cell);
    const std::size_t rows = (candidates.size() + per_row - 1) / per_row;
    std::string out = "\r\n";
    for (std::size_t row = 0; row < rows; ++row) {
        std::string text;
        for (std::size_t i = row; i < candidates.size(); i += rows) {
            const std::string& c = candidates[i];
            text += c;
            if (i + rows < candidates.size())
                text += std::string(cell - width(c, 0, c.size()), ' ');
        }
        out += text + "\r\n";
    }
    return out;
}

} // namespace tvcard
