#include "platform/win32/inf_parse_internal.h"
#include "platform/win32/pnp_errors.h"

namespace win32host::detail {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

InfError error_at(std::size_t line, DWORD code, std::string message) {
    return InfError{line, code, std::move(message)};
}

Outcome<RawInfLine, InfError> lex_header(std::string_view text, std::size_t line) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
        return error_at(line, ERROR_BAD_SECTION_NAME_LINE, "section header has no closing ']'");
    }
    const std::string_view rest = trim(text.substr(close + 1));
    if (!rest.empty() && rest.front() != ';') {
        return error_at(line, ERROR_BAD_SECTION_NAME_LINE,
                        "text after the section header: \"" + std::string(rest) + "\"");
    }
    const std::string_view name = trim(text.substr(1, close - 1));
    if (name.empty()) {
        return error_at(line, ERROR_BAD_SECTION_NAME_LINE, "empty section name");
    }
    if (name.size() > kMaxInfSectionNameChars) {
        return error_at(line, ERROR_SECTION_NAME_TOO_LONG,
                        "section name longer than " + std::to_string(kMaxInfSectionNameChars) +
                            " characters");
    }
    RawInfLine header;
    header.line = line;
    header.is_header = true;
    header.section = std::string(name);
    return header;
}

// Builds one logical line from one or more physical lines.
class EntryBuilder {
  public:
    explicit EntryBuilder(std::size_t first_line) { entry_.line = first_line; }

    // Scans one physical line; false when it ends with a continuation mark.
    // Sets error on a fault.
    bool scan(std::string_view text, std::size_t line, std::optional<InfError>& error) {
        bool in_quotes = false;
        bool last_is_continuation = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (++length_ > kMaxInfLineChars) {
                error = error_at(entry_.line, ERROR_GENERAL_SYNTAX,
                                 "line longer than " + std::to_string(kMaxInfLineChars) +
                                     " characters");
                return true;
            }
            if (in_quotes) {
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    append_significant('"');
                    ++i;
                } else if (c == '"') {
                    in_quotes = false;
                } else {
                    append_significant(c);
                }
                last_is_continuation = false;
                continue;
            }
            if (c == ';') {
                break;
            }
            if (c == '"') {
                in_quotes = true;
                has_content_ = true;
                last_is_continuation = false;
            } else if (c == '=' && !entry_.key && entry_.fields.empty()) {
                entry_.key = finish_field();
                last_is_continuation = false;
            } else if (c == ',') {
                entry_.fields.push_back(finish_field());
                last_is_continuation = false;
            } else if (is_blank(c)) {
                if (has_content_) {
                    current_ += c;
                }
            } else {
                append_significant(c);
                last_is_continuation = c == '\\';
            }
        }
        if (in_quotes) {
            error = error_at(line, ERROR_GENERAL_SYNTAX, "unterminated quoted string");
            return true;
        }
        if (last_is_continuation) {
            current_.resize(keep_ - 1); // the '\' joins the next line
            keep_ = current_.size();
            has_content_ = !current_.empty();
            return false;
        }
        return true;
    }

    bool empty() const { return !entry_.key && entry_.fields.empty() && !has_content_; }

    RawInfLine finish() {
        if (!empty()) {
            entry_.fields.push_back(finish_field());
        }
        return std::move(entry_);
    }

  private:
    void append_significant(char c) {
        current_ += c;
        keep_ = current_.size();
        has_content_ = true;
    }

    std::string finish_field() {
        std::string field = current_.substr(0, keep_);
        current_.clear();
        keep_ = 0;
        has_content_ = false;
        return field;
    }

    RawInfLine entry_;
    std::string current_;
    std::size_t keep_ = 0; // length of current_ up to its last significant character
    bool has_content_ = false;
    std::size_t length_ = 0;
};

} // namespace

Outcome<std::vector<RawInfLine>, InfError> lex_inf_text(std::string_view text) {
    std::vector<RawInfLine> lines;
    std::optional<EntryBuilder> pending; // a line continued onto the next
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view physical = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (!physical.empty() && physical.back() == '\r') {
            physical.remove_suffix(1);
        }
        if (!pending && !trim(physical).empty() && trim(physical).front() == '[') {
            auto header = lex_header(trim(physical), line);
            if (!header) {
                return header.error();
            }
            lines.push_back(std::move(header.value()));
            continue;
        }
        if (!pending) {
            pending.emplace(line);
        }
        std::optional<InfError> error;
        const bool complete = pending->scan(physical, line, error);
        if (error) {
            return *error;
        }
        if (complete) {
            if (!pending->empty()) {
                lines.push_back(pending->finish());
            }
            pending.reset();
        }
    }
    if (pending && !pending->empty()) {
        lines.push_back(pending->finish());
    }
    return lines;
}

} // namespace win32host::detail
