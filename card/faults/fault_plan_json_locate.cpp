#include "card/faults/fault_plan_json_locate.h"

namespace card {

namespace {

// A cursor over JSON text already known to parse.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t position() const { return at_; }
    void move_to(std::size_t position) { at_ = position; }
    bool at_end() const { return at_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[at_]; }
    void advance() {
        if (!at_end())
            ++at_;
    }

    void skip_space() {
        while (!at_end()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
                while (!at_end() && text_[at_] != '\n')
                    ++at_;
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
                const std::size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // At an opening quote: the raw text between the quotes, escapes as written.
    std::string_view string() {
        advance();
        const std::size_t start = at_;
        while (!at_end() && text_[at_] != '"')
            at_ += text_[at_] == '\\' ? 2 : 1;
        const std::size_t end = at_ < text_.size() ? at_ : text_.size();
        advance();
        return text_.substr(start, end - start);
    }

    // Past the value that starts here, nested ones included, with a depth
    // count instead of recursion.
    void skip_value() {
        skip_space();
        const char c = peek();
        if (c == '"') {
            string();
            return;
        }
        if (c != '{' && c != '[') {
            while (!at_end() && !is_delimiter(text_[at_]))
                ++at_;
            return;
        }
        std::size_t depth = 0;
        while (!at_end()) {
            skip_space();
            const char d = peek();
            if (d == '"') {
                string();
                continue;
            }
            advance();
            if (d == '{' || d == '[') {
                ++depth;
            } else if (d == '}' || d == ']') {
                if (--depth == 0)
                    return;
            }
        }
    }

  private:
    static bool is_delimiter(char c) {
        return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' ||
               c == '\r' || c == '/';
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// At an object: the start of the last member named `key` (the parser keeps
// the last of duplicates), or npos.
std::size_t find_member(Scanner& scan, std::string_view key) {
    std::size_t found = std::string_view::npos;
    scan.advance(); // '{'
    for (;;) {
        scan.skip_space();
        if (scan.peek() != '"')
            return found;
        const std::string_view name = scan.string();
        scan.skip_space();
        scan.advance(); // ':'
        scan.skip_space();
        if (name == key)
            found = scan.position();
        scan.skip_value();
        scan.skip_space();
        if (scan.peek() != ',')
            return found;
        scan.advance();
    }
}

// At an array: the start of element `index`, or npos.
std::size_t find_element(Scanner& scan, std::size_t index) {
    scan.advance(); // '['
    for (std::size_t i = 0;; ++i) {
        scan.skip_space();
        if (scan.at_end() || scan.peek() == ']')
            return std::string_view::npos;
        if (i == index)
            return scan.position();
        scan.skip_value();
        scan.skip_space();
        if (scan.peek() != ',')
            return std::string_view::npos;
        scan.advance();
    }
}

} // namespace

std::string json_path_text(const JsonPath& path) {
    std::string text;
    for (const JsonStep& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            if (!text.empty())
                text += '.';
            text += *key;
        } else {
            text += '[' + std::to_string(std::get<std::size_t>(step)) + ']';
        }
    }
    return text;
}

std::size_t locate_json_value(std::string_view text, const JsonPath& path) {
    Scanner scan(text);
    scan.skip_space();
    std::size_t value = scan.position();
    for (const JsonStep& step : path) {
        scan.move_to(value);
        std::size_t next = std::string_view::npos;
        if (const auto* key = std::get_if<std::string>(&step)) {
            if (scan.peek() == '{')
                next = find_member(scan, *key);
        } else if (scan.peek() == '[') {
            next = find_element(scan, std::get<std::size_t>(step));
        }
        if (next == std::string_view::npos)
            break;
        value = next;
    }
    return value < text.size() ? value : text.size();
}

TextPosition text_position(std::string_view text, std::size_t offset) {
    TextPosition position;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else {
            ++position.column;
        }
    }
    return position;
}

} // namespace card
