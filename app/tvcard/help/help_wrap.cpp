#include "app/tvcard/help/help_wrap.h"

namespace tvcard::help {

namespace {

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// Lines of `text` filled to `width` columns after a first line that already
// holds `used` columns; the later lines start with `indent` spaces.
std::string filled(std::string_view text, std::size_t used, std::size_t indent) {
    std::string out;
    std::size_t column = used;
    bool line_empty = true;
    for (std::string_view word : words_of(text)) {
        if (!line_empty && column + 1 + word.size() > kTextWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
    }
    return out + "\n";
}

} // namespace

std::string wrapped(std::string_view text, std::size_t indent) {
    return std::string(indent, ' ') + filled(text, indent, indent);
}

std::string hanging(std::string_view text, std::size_t indent) {
    return filled(text, 0, indent);
}

std::string term_list(const std::vector<Term>& terms, std::size_t indent, std::size_t column) {
    std::string out;
    for (const Term& term : terms) {
        std::string head = std::string(indent, ' ') + std::string(term.term);
        if (head.size() + 2 > column) {
            out += head + "\n" + wrapped(term.text, column);
            continue;
        }
        head.append(column - head.size(), ' ');
        out += head + filled(term.text, column, column);
    }
    return out;
}

std::string example_list(const std::vector<Example>& examples) {
    std::string out;
    for (const Example& example : examples)
        out += "  $ " + std::string(example.line) + "\n" + wrapped(example.what, 6);
    return out;
}

std::string file_text(const ExampleFile& file) {
    std::string out = "  File " + std::string(file.name) + ":\n";
    std::string_view rest = file.contents;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        out += (line.empty() ? "" : "    ") + std::string(line) + "\n";
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return out;
}

std::string blocks_text(const std::vector<Block>& blocks, std::size_t indent) {
    struct Visitor {
        std::size_t indent;
        std::string operator()(const Paragraph& p) const { return wrapped(p.text, indent); }
        std::string operator()(const Definitions& d) const {
            return term_list(d.terms, indent + 2);
        }
        std::string operator()(const Examples& e) const { return example_list(e.examples); }
        std::string operator()(const ExampleFile& f) const { return file_text(f); }
    };
    std::string out;
    for (const Block& block : blocks)
        out += (out.empty() ? "" : "\n") + std::visit(Visitor{indent}, block);
    return out;
}

} // namespace tvcard::help
