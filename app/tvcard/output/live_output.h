// A command's output as it is made, not all at the end: a watch prints a line
// per poll, a scan a row per channel, each flushed at once, so a person at a
// terminal or a program at the other end of a pipe sees it as it happens.
// The command keeps building its whole output and shows what it has so far;
// this prints the part not yet printed, in the form in use. It also tells the
// command when to stop early: Ctrl-C, or an output nobody can read any more.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <ostream>
#include <string>

namespace tvcard {

// Words for people, the CSV table, one JSON document at the end, or (a
// watch on the command line, every command in the shell) a JSON object a
// line as the polls come, the document last.
enum class OutputForm { Words, Csv, Json, JsonLines };

class LiveOutput {
  public:
    LiveOutput(std::ostream& out, OutputForm form) : out_(out), form_(form) {}

    // A new command begins: nothing of it is printed yet.
    void begin(OutputForm form);
    OutputForm form() const { return form_; }

    // The command's words and CSV table so far (the CSV may be null).
    void show(const std::string& text, const std::string* csv);
    // One line of the JSON-lines form; nothing in the others.
    void record(const nlohmann::json& line);
    // The same line already made compact JSON text (as dump() gives it).
    void record_text(const std::string& line);

    // Standard output can no longer be written (or its reader went away).
    bool broken() const { return broken_; }
    // Ctrl-C came or the output broke: the command stops after its step.
    bool stop_requested() const;

  private:
    void print_rest(const std::string& whole);

    std::ostream& out_;
    OutputForm form_;
    std::size_t shown_ = 0; // of the words or the table, whichever is printed
    bool broken_ = false;
};

// "tvcard: watch interrupted" on standard error for a result stopped by
// Ctrl-C (a scan says more itself); nothing for one stopped by a broken output.
void note_interrupted(std::ostream& err, const nlohmann::json& result);

} // namespace tvcard
