// How a scan tells what it is doing while it goes, and how it learns that the
// user wants it to stop: the scan calls an observer before and after each
// channel and asks it after each channel whether to go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvcard {

// Where a scan is: the `index`th of `total` channels (counted from 1), and how
// many channels locked so far.
struct ScanStep {
    std::size_t index = 0;
    std::size_t total = 0;
    unsigned channel = 0;
    std::uint32_t frequency = 0; // Hz
    std::size_t found = 0;
};

class ScanObserver {
  public:
    virtual ~ScanObserver() = default;
    // `progress_asked`: the scan was given --progress.
    virtual void scan_started(std::size_t total, bool progress_asked) = 0;
    // Before the channel is tuned; `found` counts the channels before it.
    virtual void channel_started(const ScanStep& step) = 0;
    // After it; `found` counts it too when it locked.
    virtual void channel_done(const ScanStep& step) = 0;
    // Asked after each channel: true ends the scan there.
    virtual bool stop_requested() = 0;
    // `interrupted_after` is the last channel scanned when the scan stopped early, 0 otherwise.
    virtual void scan_ended(unsigned interrupted_after) = 0;
};

// "12/68 ch 13 211.25 MHz  found 3"
std::string progress_text(const ScanStep& step);

// How the progress of a scan is shown on standard error: rewritten in place
// on a terminal; one plain line a channel when asked for (--progress) on
// anything else; otherwise not at all, so logs and pipes get only the results.
enum class ProgressStyle { None, Live, Lines };
ProgressStyle progress_style(bool err_is_terminal, bool progress_asked);

// Draws the progress in one of those styles on `err`.
class ProgressDisplay {
  public:
    ProgressDisplay(std::ostream& err, ProgressStyle style) : err_(err), style_(style) {}
    void channel_started(const ScanStep& step);
    void channel_done(const ScanStep& step);
    // Clears the live line, so the terminal is left as it was before the scan.
    void clear();

  private:
    void rewrite(const std::string& text);

    std::ostream& err_;
    ProgressStyle style_;
    std::size_t shown_ = 0; // width of the live line now on the terminal
};

} // namespace tvcard
