#include "app/tvcard/output/progress_scan.h"

#include <cstdio>
#include <ostream>

namespace tvcard {

std::string progress_text(const ScanStep& step) {
    char text[96];
    std::snprintf(text, sizeof text, "%zu/%zu ch %u %.2f MHz  found %zu", step.index, step.total,
                  step.channel, step.frequency / 1e6, step.found);
    return text;
}

ProgressStyle progress_style(bool err_is_terminal, bool progress_asked) {
    if (err_is_terminal)
        return ProgressStyle::Live;
    return progress_asked ? ProgressStyle::Lines : ProgressStyle::None;
}

// A carriage return brings the cursor back to the line's start; spaces wipe
// what a longer earlier text left behind (no terminal escapes needed).
void ProgressDisplay::rewrite(const std::string& text) {
    std::string line = "\r" + text;
    if (text.size() < shown_)
        line.append(shown_ - text.size(), ' ');
    err_ << line;
    if (text.size() < shown_)
        err_ << "\r" << text;
    err_.flush();
    shown_ = text.size();
}

void ProgressDisplay::channel_started(const ScanStep& step) {
    if (style_ == ProgressStyle::Live)
        rewrite(progress_text(step));
}

void ProgressDisplay::channel_done(const ScanStep& step) {
    if (style_ == ProgressStyle::Live) {
        rewrite(progress_text(step));
    } else if (style_ == ProgressStyle::Lines) {
        err_ << "scan: " << progress_text(step) << "\n";
        err_.flush();
    }
}

void ProgressDisplay::clear() {
    if (style_ != ProgressStyle::Live || shown_ == 0)
        return;
    err_ << "\r" << std::string(shown_, ' ') << "\r";
    err_.flush();
    shown_ = 0;
}

} // namespace tvcard
