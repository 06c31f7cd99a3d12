// The editing of one input line, apart from any terminal: a buffer and a
// cursor moved by keys, recall of earlier lines, and completion of the word
// before the cursor. The terminal layer feeds it keys and draws what it
// holds (render_line), so every behaviour here is tested with key sequences.
#pragma once

#include "app/tvcard/shell/line_history.h"
#include "app/tvcard/shell/line_keys.h"

#include <cstddef>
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

enum class EditEvent {
    None,            // nothing changed
    Changed,         // redraw the line
    Accepted,        // the line is done (Enter); line() holds it
    Interrupted,     // Ctrl-C: the line was dropped, a fresh one begins
    EndOfInput,      // Ctrl-D on an empty line
    ShowCompletions, // Tab found several candidates and nothing more in common
    ClearScreen,     // Ctrl-L
    Bell,            // nothing to do for the key (no completion, no older line)
};

class LineEditor {
  public:
    // `history` may be null (no recall); the caller adds accepted lines to it.
    LineEditor(History* history, Completer completer);

    // Begins a fresh, empty line.
    void reset();
    EditEvent press(const Key& key);

    const std::string& line() const { return buffer_; }
    std::size_t cursor() const { return cursor_; } // a byte offset
    // The candidates of the last ShowCompletions.
    const std::vector<std::string>& completions() const { return completions_; }

  private:
    EditEvent insert(const std::string& text);
    EditEvent erase(std::size_t from, std::size_t to);
    EditEvent move_to(std::size_t position);
    EditEvent recall(int step);
    EditEvent complete();
    std::size_t previous_char(std::size_t at) const;
    std::size_t next_char(std::size_t at) const;
    std::size_t word_start(std::size_t at) const;
    std::size_t word_end(std::size_t at) const;

    History* history_;
    Completer completer_;
    std::string buffer_;
    std::size_t cursor_ = 0;
    // Recall: which entry is shown (entries().size() is the line being
    // typed) and that line, kept while older ones are shown.
    std::size_t recall_index_ = 0;
    std::string typed_;
    std::vector<std::string> completions_;
};

// The bytes that redraw the line on a terminal `columns` wide: back to the
// first column, prompt and as much of the line as fits around the cursor,
// the rest of the row cleared, the cursor put in place.
std::string render_line(const std::string& prompt, const std::string& line, std::size_t cursor,
                        std::size_t columns);

// The candidates in rows of columns under the line, as a terminal shows them.
std::string render_completions(const std::vector<std::string>& candidates, std::size_t columns);

} // namespace tvcard
