// Runs of identical lines folded to the line and a count, for the drivers'
// output on a terminal: a failing bus access that the drivers retry sixteen
// times says so once, and the count says how often. Files and pipes get every
// line (the traces and the debugger record keep them all anyway).
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace tvcard {

class LineFolder {
  public:
    explicit LineFolder(std::ostream& out) : out_(out) {}

    // Text as it comes, in pieces or several lines at once.
    void write(std::string_view text);
    // Ends a run in progress with its count line, and writes a partial line.
    void flush();

  private:
    void complete_line(const std::string& line);
    void end_run();

    std::mutex mutex_; // simulated threads print while the session flushes
    std::ostream& out_;
    std::string partial_;
    std::string last_;        // the last complete line written, with its newline
    std::size_t repeats_ = 0; // identical lines after it, not written
};

} // namespace tvcard
