// Reads an SVG document the way the picture tests need it: elements with
// their attributes, text and children, entities decoded. Strict about
// structure (a tag closed out of order, an unquoted attribute, a bare '&' or
// '<' in text is an error), so a picture that reads here is well-formed.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text; // the element's own character data, decoded
    std::vector<XmlElement> children;

    const std::string& attribute(const std::string& key) const; // throws when absent
    double number(const std::string& key) const;
    bool has_class(const std::string& word) const;
    // Every element below this one (depth first) that `keep` accepts.
    template <class F>
    void collect(F keep, std::vector<const XmlElement*>& found) const {
        for (const XmlElement& child : children) {
            if (keep(child))
                found.push_back(&child);
            child.collect(keep, found);
        }
    }
    // Descendants with the given name and, when not empty, the given class.
    std::vector<const XmlElement*> find(const std::string& element,
                                        const std::string& cls = "") const;
    // The text of this element and everything below it.
    std::string all_text() const;
};

class XmlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The root element; the prolog, comments and a DOCTYPE are skipped.
XmlElement parse_xml(std::string_view text);
