#include "app/tvcard/output/progress_console.h"

#include <iostream>

#include <unistd.h>

namespace tvcard {

bool is_terminal_stream(const std::ostream& err) {
    return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

void ScanConsole::scan_started(std::size_t, bool progress_asked) {
    display_ =
        std::make_unique<ProgressDisplay>(err_, progress_style(err_is_terminal_, progress_asked));
}

void ScanConsole::channel_started(const ScanStep& step) {
    if (display_)
        display_->channel_started(step);
}

void ScanConsole::channel_done(const ScanStep& step) {
    if (display_)
        display_->channel_done(step);
}

bool ScanConsole::stop_requested() {
    return interrupt_requested();
}

void ScanConsole::scan_ended(unsigned interrupted_after) {
    if (display_)
        display_->clear();
    display_.reset();
    // A scan stopped because no one reads its output any more ends without a word.
    if (interrupted_after != 0 && interrupt_requested()) {
        interrupted_ = true;
        err_ << "tvcard: scan interrupted after channel " << interrupted_after << "\n";
        err_.flush();
    }
}

} // namespace tvcard
