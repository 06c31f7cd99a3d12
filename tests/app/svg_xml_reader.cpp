#include "tests/app/svg_xml_reader.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    XmlElement document() {
        skip_misc();
        XmlElement root = element();
        skip_misc();
        if (pos_ != text_.size())
            fail("content after the root element");
        return root;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw XmlError(what + " at offset " + std::to_string(pos_));
    }
    bool starts(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    void skip_past(std::string_view end) {
        std::size_t at = text_.find(end, pos_);
        if (at == std::string_view::npos)
            fail("unterminated markup");
        pos_ = at + end.size();
    }
    void skip_misc() {
        for (;;) {
            skip_space();
            if (starts("<?"))
                skip_past("?>");
            else if (starts("<!--"))
                skip_past("-->");
            else if (starts("<!DOCTYPE"))
                skip_doctype();
            else
                return;
        }
    }
    void skip_doctype() {
        int depth = 0;
        for (; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '[')
                ++depth;
            else if (text_[pos_] == ']')
                --depth;
            else if (text_[pos_] == '>' && depth == 0) {
                ++pos_;
                return;
            }
        }
        fail("unterminated DOCTYPE");
    }
    std::string name() {
        std::size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                std::string_view("-_:.").find(text_[pos_]) != std::string_view::npos))
            ++pos_;
        if (pos_ == start)
            fail("a name expected");
        return std::string(text_.substr(start, pos_ - start));
    }
    std::string decode(std::string_view raw) const {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<')
                throw XmlError("a bare '<' in text");
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            std::size_t end = raw.find(';', i);
            if (end == std::string_view::npos)
                throw XmlError("a bare '&' in text");
            std::string_view ref = raw.substr(i + 1, end - i - 1);
            if (ref == "amp")
                out += '&';
            else if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (!ref.empty() && ref[0] == '#') {
                long code = ref.size() > 1 && ref[1] == 'x'
                                ? std::strtol(std::string(ref.substr(2)).c_str(), nullptr, 16)
                                : std::strtol(std::string(ref.substr(1)).c_str(), nullptr, 10);
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
            } else {
                throw XmlError("unknown entity &" + std::string(ref) + ";");
            }
            i = end;
        }
        return out;
    }
    XmlElement element() {
        if (!starts("<"))
            fail("'<' expected");
        ++pos_;
        XmlElement e;
        e.name = name();
        for (;;) {
            skip_space();
            if (starts("/>")) {
                pos_ += 2;
                return e;
            }
            if (starts(">")) {
                ++pos_;
                break;
            }
            std::string key = name();
            skip_space();
            if (!starts("="))
                fail("'=' expected after attribute " + key);
            ++pos_;
            skip_space();
            char quote = pos_ < text_.size() ? text_[pos_] : 0;
            if (quote != '"' && quote != '\'')
                fail("attribute " + key + " is not quoted");
            std::size_t end = text_.find(quote, pos_ + 1);
            if (end == std::string_view::npos)
                fail("unterminated attribute " + key);
            if (!e.attributes.emplace(key, decode(text_.substr(pos_ + 1, end - pos_ - 1))).second)
                fail("attribute " + key + " given twice");
            pos_ = end + 1;
        }
        for (;;) {
            std::size_t lt = text_.find('<', pos_);
            if (lt == std::string_view::npos)
                fail("element " + e.name + " is not closed");
            e.text += decode(text_.substr(pos_, lt - pos_));
            pos_ = lt;
            if (starts("<!--")) {
                skip_past("-->");
            } else if (starts("</")) {
                pos_ += 2;
                if (name() != e.name)
                    fail("element " + e.name + " closed by another's end tag");
                skip_space();
                if (!starts(">"))
                    fail("'>' expected");
                ++pos_;
                return e;
            } else {
                e.children.push_back(element());
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

const std::string& XmlElement::attribute(const std::string& key) const {
    auto it = attributes.find(key);
    if (it == attributes.end())
        throw XmlError("<" + name + "> has no attribute " + key);
    return it->second;
}

double XmlElement::number(const std::string& key) const {
    return std::stod(attribute(key));
}

bool XmlElement::has_class(const std::string& word) const {
    auto it = attributes.find("class");
    if (it == attributes.end())
        return false;
    std::istringstream words(it->second);
    std::string w;
    while (words >> w)
        if (w == word)
            return true;
    return false;
}

std::vector<const XmlElement*> XmlElement::find(const std::string& element,
                                                const std::string& cls) const {
    std::vector<const XmlElement*> found;
    collect(
        [&](const XmlElement& e) { return e.name == element && (cls.empty() || e.has_class(cls)); },
        found);
    return found;
}

std::string XmlElement::all_text() const {
    std::string out = text;
    for (const XmlElement& child : children)
        out += child.all_text();
    return out;
}

XmlElement parse_xml(std::string_view text) {
    return Reader(text).document();
}
