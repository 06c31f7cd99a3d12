#include "card/trace/trace_writers_file.h"

#include "card/trace/trace_writers.h"

#include "platform/kernel/files/replace_file.h"

#include <cctype>
#include <sstream>

namespace card {

namespace {

std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of the last path component, dot included; "" when it has none.
std::string extension_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot);
}

} // namespace

std::optional<TraceFormat> trace_format_for(const std::string& path) {
    const std::string extension = lowered(extension_of(path));
    if (extension == ".txt")
        return TraceFormat::Text;
    if (extension == ".jsonl")
        return TraceFormat::JsonLines;
    if (extension == ".vcd")
        return TraceFormat::Vcd;
    return std::nullopt;
}

void write_trace_output(const std::string& path, const std::function<void(std::ostream&)>& render) {
    std::ostringstream text;
    render(text);
    if (auto failed = hostfiles::write_output_file(path, text.view()))
        throw TraceFileError("trace file '" + path + "' cannot be written: " + failed->reason);
}

void write_trace(const std::string& path, const TraceRecorder& recorder, const VcdOptions& vcd) {
    const std::string source = "trace file '" + path + "'";
    const auto format = trace_format_for(path);
    if (!format) {
        const std::string extension = extension_of(path);
        throw TraceFileError(source + ": " +
                             (extension.empty() ? std::string("no extension")
                                                : "unknown extension \"" + extension + "\"") +
                             " (use .txt, .jsonl or .vcd)");
    }
    write_trace_output(path, [&](std::ostream& out) {
        switch (*format) {
        case TraceFormat::Text:
            write_text_trace(out, recorder);
            break;
        case TraceFormat::JsonLines:
            write_jsonl_trace(out, recorder);
            break;
        case TraceFormat::Vcd:
            write_vcd_trace(out, recorder, vcd);
            break;
        }
    });
}

void write_trace(const std::string& path, const Card& card) {
    VcdOptions vcd;
    vcd.initial_gpio_levels = card.settings().gpio_initial_levels;
    write_trace(path, card.trace(), vcd);
}

} // namespace card
