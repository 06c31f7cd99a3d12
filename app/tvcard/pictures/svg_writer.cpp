#include "app/tvcard/pictures/svg_writer.h"

#include "platform/kernel/files/replace_file.h"
#include "app/tvcard/cli_error.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace tvcard {

std::string svg_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            out += c;
        }
    }
    return out;
}

std::string svg_number(double value) {
    if (!std::isfinite(value))
        value = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out = text;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out == "-0" ? "0" : out;
}

SvgWriter::SvgWriter(double width, double height) {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                 {"width", svg_number(width)},
                 {"height", svg_number(height)},
                 {"viewBox", "0 0 " + svg_number(width) + " " + svg_number(height)},
                 {"font-family", "sans-serif"}});
}

void SvgWriter::start_tag(std::string_view name, const SvgAttributes& attributes) {
    out_ += std::string(open_.size(), ' ') + "<" + std::string(name);
    for (const auto& [key, value] : attributes)
        out_ += " " + key + "=\"" + svg_escape(value) + "\"";
}

void SvgWriter::open(std::string_view name, const SvgAttributes& attributes) {
    start_tag(name, attributes);
    out_ += ">\n";
    open_.emplace_back(name);
}

void SvgWriter::close() {
    if (open_.empty())
        return;
    std::string name = open_.back();
    open_.pop_back();
    out_ += std::string(open_.size(), ' ') + "</" + name + ">\n";
}

void SvgWriter::element(std::string_view name, const SvgAttributes& attributes,
                        std::string_view text) {
    start_tag(name, attributes);
    if (text.empty())
        out_ += "/>\n";
    else
        out_ += ">" + svg_escape(text) + "</" + std::string(name) + ">\n";
}

void SvgWriter::titled(std::string_view name, const SvgAttributes& attributes,
                       std::string_view title) {
    open(name, attributes);
    element("title", {}, title);
    close();
}

std::string SvgWriter::finish() {
    while (!open_.empty())
        close();
    return out_;
}

void write_svg_file(const std::string& path, const std::string& svg) {
    if (auto failed = hostfiles::write_output_file(path, svg))
        throw CommandError("cannot write the picture to " + path + ": " + failed->reason,
                           "Name a file in a folder you can write to.");
}

} // namespace tvcard
