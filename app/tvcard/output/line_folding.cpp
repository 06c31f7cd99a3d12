#include "app/tvcard/output/line_folding.h"

namespace tvcard {

void LineFolder::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            partial_ += text;
            return;
        }
        partial_ += text.substr(0, end + 1);
        text.remove_prefix(end + 1);
        std::string line;
        line.swap(partial_);
        complete_line(line);
    }
}

void LineFolder::complete_line(const std::string& line) {
    if (!last_.empty() && line == last_) {
        ++repeats_;
        return;
    }
    end_run();
    out_ << line;
    out_.flush();
    last_ = line;
}

void LineFolder::end_run() {
    if (repeats_ > 0)
        out_ << "  [the line above " << repeats_ << (repeats_ == 1 ? " more time" : " more times")
             << "]\n";
    repeats_ = 0;
}

void LineFolder::flush() {
    std::lock_guard lock(mutex_);
    end_run();
    last_.clear();
    if (!partial_.empty()) {
        out_ << partial_;
        partial_.clear();
    }
    out_.flush();
}

} // namespace tvcard
