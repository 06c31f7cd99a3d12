#include "card/trace_writers.h"

#include <fstream>

namespace card {

namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool write_trace_file(const std::string& path, const TraceRecorder& trace, std::string* error) {
    const bool text = ends_with(path, ".txt");
    const bool jsonl = ends_with(path, ".jsonl");
    if (!text && !jsonl) {
        *error = "trace file '" + path + "': the name must end in .txt or .jsonl";
        return false;
    }
    std::ofstream out(path);
    if (!out) {
        *error = "trace file '" + path + "' cannot be written";
        return false;
    }
    if (text)
        write_text_trace(out, trace);
    else
        write_jsonl_trace(out, trace);
    out.flush();
    if (!out) {
        *error = "trace file '" + path + "': writing failed";
        return false;
    }
    return true;
}

} // namespace card
