// tvcard as a running process whose standard output is read as it comes:
// through a pipe or the master side of a pseudo-terminal, a line at a time
// with a time-out, so a test sees when each line arrives and can press
// Ctrl-C (SIGINT) in the middle. Standard error goes to a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class LiveTvcard {
  public:
    enum class Output { Pipe, Terminal };

    // `input` is written to standard input and closed (pipe mode only);
    // a terminal takes keys with type().
    LiveTvcard(const std::vector<std::string>& arguments, Output output,
               const std::string& input = "");
    ~LiveTvcard();
    LiveTvcard(const LiveTvcard&) = delete;
    LiveTvcard& operator=(const LiveTvcard&) = delete;

    // The next line of standard output without its end ("\r\n" or "\n"),
    // nothing when none came within `limit` or the output ended.
    std::optional<std::string> next_line(std::chrono::milliseconds limit);
    // Lines until one contains `text` (that one included); empty when it did not come.
    std::vector<std::string> lines_until(const std::string& text, std::chrono::milliseconds limit);
    // Waits until `text` has come on standard output, in a line or in the
    // unfinished one (a prompt); it stays to be read. False after `limit`.
    bool shows(const std::string& text, std::chrono::milliseconds limit);
    // Everything still to come on standard output, until it closes.
    std::string rest(std::chrono::milliseconds limit);
    void type(const std::string& keys);
    void signal(int number) const;
    // The exit status, or 128 + the signal that ended it; -1 after `limit`.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    std::string err() const;
    // Closes the test's end of standard output, as `head` does when it has enough.
    void close_output();

  private:
    bool read_some(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::filesystem::path err_path_;
    std::string pending_;
};
