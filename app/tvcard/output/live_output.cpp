#include "app/tvcard/output/live_output.h"

#include "app/tvcard/output/progress_interrupt.h"

#include <nlohmann/json.hpp>

namespace tvcard {

void LiveOutput::begin(OutputForm form) {
    form_ = form;
    shown_ = 0;
}

void LiveOutput::print_rest(const std::string& whole) {
    if (broken_ || whole.size() <= shown_)
        return;
    out_.write(whole.data() + shown_, static_cast<std::streamsize>(whole.size() - shown_));
    shown_ = whole.size();
    out_.flush();
    broken_ = !out_;
}

void LiveOutput::show(const std::string& text, const std::string* csv) {
    if (form_ == OutputForm::Words)
        print_rest(text);
    else if (form_ == OutputForm::Csv && csv)
        print_rest(*csv);
}

void LiveOutput::record(const nlohmann::json& line) {
    if (form_ != OutputForm::JsonLines || broken_)
        return;
    record_text(line.dump());
}

void LiveOutput::record_text(const std::string& line) {
    if (form_ != OutputForm::JsonLines || broken_)
        return;
    out_ << line << "\n";
    out_.flush();
    broken_ = !out_;
}

bool LiveOutput::stop_requested() const {
    return broken_ || interrupt_requested();
}

void note_interrupted(std::ostream& err, const nlohmann::json& result) {
    if (!interrupt_requested() || !result.is_object() || !result.value("interrupted", false))
        return;
    const std::string command = result.value("command", "");
    if (command == "scan")
        return;
    err << "tvcard: " << command << " interrupted\n";
    err.flush();
}

} // namespace tvcard
