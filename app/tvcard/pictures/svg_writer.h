// A small SVG writer for tvcard's pictures: elements with attributes and
// text, nested, every name and value escaped so any text a device or a file
// brings (a station name, a path) gives well-formed XML.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvcard {

using SvgAttributes = std::vector<std::pair<std::string, std::string>>;

// Text for XML content and attribute values: & < > " ' as references, and the
// control characters XML 1.0 does not allow dropped (tab, LF, CR stay).
std::string svg_escape(std::string_view text);
// A coordinate or a value: at most two decimals, no trailing zeros ("12.5", "3").
std::string svg_number(double value);

class SvgWriter {
  public:
    SvgWriter(double width, double height);

    // <name attrs>; closed by close().
    void open(std::string_view name, const SvgAttributes& attributes = {});
    void close();
    // <name attrs>text</name>, or <name attrs/> without text.
    void element(std::string_view name, const SvgAttributes& attributes,
                 std::string_view text = {});
    // An element with a <title> inside, which viewers show as a tooltip.
    void titled(std::string_view name, const SvgAttributes& attributes, std::string_view title);

    // The document, with every open element closed.
    std::string finish();

  private:
    void start_tag(std::string_view name, const SvgAttributes& attributes);

    std::string out_;
    std::vector<std::string> open_;
};

// Writes a finished picture; throws CommandError naming the file when it cannot.
void write_svg_file(const std::string& path, const std::string& svg);

} // namespace tvcard
