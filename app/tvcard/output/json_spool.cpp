#include "app/tvcard/output/json_spool.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

namespace tvcard {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
// Lines gather in memory up to this much before they go to the file.
constexpr std::size_t kWriteSize = 64 * 1024;
// What write_json() gathers before it hands it on: the stream below has a
// buffer of its own, so a few pages are enough.
constexpr std::size_t kOutputChunk = 8 * 1024;

std::uint64_t next_id() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// A file with no name in the temporary folder: nothing to remove, even
// when tvcard is killed. -1 when there is none to be had.
int unnamed_temporary_file() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return -1;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    std::string pattern = (folder / "tvcard-json-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

bool has_stand_in(const nlohmann::json& value) {
    if (value.is_binary())
        return true;
    if (!value.is_structured())
        return false;
    for (const nlohmann::json& element : value)
        if (has_stand_in(element))
            return true;
    return false;
}

// Writes JSON the way dump() lays it out, through a buffer. A part with no
// stand-in in it is dumped compact by nlohmann and, for the indented form,
// laid out from that text; so are a spool's elements.
class JsonWriter {
  public:
    JsonWriter(std::ostream& out, int indent, const JsonSpools& spools)
        : out_(out), indent_(indent), spools_(spools) {}
    ~JsonWriter() { flush(); }

    void value(const nlohmann::json& value, int depth) {
        if (!has_stand_in(value)) {
            text(value.dump(-1, ' ', false, kReplace), depth);
            return;
        }
        if (value.is_object()) {
            elements('{', '}', depth, [&](auto&& next) {
                for (auto it = value.begin(); it != value.end(); ++it) {
                    next();
                    put(nlohmann::json(it.key()).dump(-1, ' ', false, kReplace));
                    put(indent_ < 0 ? ":" : ": ");
                    this->value(it.value(), depth + 1);
                }
            });
        } else if (value.is_array()) {
            elements('[', ']', depth, [&](auto&& next) {
                for (const nlohmann::json& element : value) {
                    next();
                    this->value(element, depth + 1);
                }
            });
        } else {
            spool(value, depth);
        }
    }

  private:
    void spool(const nlohmann::json& stand_in, int depth) {
        for (const auto& spool : spools_)
            if (spool->stands_for(stand_in)) {
                if (spool->size() == 0) {
                    put("[]");
                    return;
                }
                elements('[', ']', depth, [&](auto&& next) {
                    spool->visit([&](std::string_view element) {
                        next();
                        text(element, depth + 1);
                    });
                });
                return;
            }
        // Only spools make binary values, and their results carry them.
        put("[]");
    }

    // A non-empty container's elements: compact, or one a line indented a
    // level deeper than its brackets.
    template <typename Each>
    void elements(char open, char close, int depth, Each each) {
        put(std::string_view(&open, 1));
        bool first = true;
        each([&] {
            if (!first)
                put(",");
            first = false;
            line(depth + 1);
        });
        line(depth);
        put(std::string_view(&close, 1));
    }

    // A line break and the indent of `depth`, in the indented form.
    void line(int depth) {
        if (indent_ < 0)
            return;
        buffer_ += '\n';
        buffer_.append(std::size_t(indent_) * std::size_t(depth), ' ');
    }

    // Compact JSON as dump() with the indent would give it at `depth`:
    // nlohmann's compact and indented forms differ only outside strings, in
    // the line breaks after an opening bracket and a comma and before a
    // closing one (not in an empty container), and the space after a colon.
    void text(std::string_view compact, int depth) {
        if (indent_ < 0) {
            put(compact);
            return;
        }
        for (std::size_t i = 0; i < compact.size(); ++i) {
            const char c = compact[i];
            // A string, or a run of a number or a name, goes over as it is.
            if (c == '"') {
                const std::size_t end = string_end(compact, i);
                buffer_.append(compact.substr(i, end - i));
                i = end - 1;
                continue;
            }
            if (!is_structural(c)) {
                std::size_t end = i + 1;
                while (end < compact.size() && !is_structural(compact[end]) && compact[end] != '"')
                    ++end;
                buffer_.append(compact.substr(i, end - i));
                i = end - 1;
                continue;
            }
            switch (c) {
            case '{':
            case '[':
                buffer_ += c;
                if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']'))
                    buffer_ += compact[++i];
                else
                    line(++depth);
                break;
            case '}':
            case ']':
                line(--depth);
                buffer_ += c;
                break;
            case ',':
                buffer_ += c;
                line(depth);
                break;
            case ':':
                buffer_ += ": ";
                break;
            }
        }
        flush_if_full();
    }

    static bool is_structural(char c) {
        return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':';
    }

    // Just past the string that opens at `at` (its closing quote), escapes
    // skipped; the end of the text when it is cut short.
    static std::size_t string_end(std::string_view text, std::size_t at) {
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return i + 1;
        }
        return text.size();
    }

    void put(std::string_view text) {
        buffer_.append(text);
        flush_if_full();
    }
    void flush_if_full() {
        if (buffer_.size() >= kOutputChunk)
            flush();
    }
    void flush() {
        out_.write(buffer_.data(), std::streamsize(buffer_.size()));
        buffer_.clear();
    }

    std::ostream& out_;
    int indent_;
    const JsonSpools& spools_;
    std::string buffer_;
};

} // namespace

JsonSpool::JsonSpool() : id_(next_id()) {}

JsonSpool::~JsonSpool() {
    if (fd_ >= 0)
        ::close(fd_);
}

void JsonSpool::push_back(const nlohmann::json& element) {
    push_back_text(element.dump(-1, ' ', false, kReplace));
}

void JsonSpool::push_back_text(const std::string& compact) {
    pending_ += compact;
    pending_ += '\n';
    ++count_;
    if (pending_.size() >= kWriteSize)
        write_out();
}

void JsonSpool::write_out() {
    // The file is made only for a list that outgrows one write.
    if (fd_ < 0 && !file_failed_) {
        fd_ = unnamed_temporary_file();
        file_failed_ = fd_ < 0;
    }
    if (file_failed_)
        return;
    std::size_t written = 0;
    while (written < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + written, pending_.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A full disk: what did not go out stays here, and so does the rest.
            file_failed_ = true;
            break;
        }
        written += std::size_t(n);
    }
    file_bytes_ += written;
    pending_.erase(0, written);
    if (!file_failed_)
        pending_.shrink_to_fit();
}

void JsonSpool::read_file(const std::function<void(std::string_view)>& visit_lines) const {
    // A buffer of whole lines at a time; a line longer than the buffer grows it.
    std::string carried;
    std::string chunk(kWriteSize, '\0');
    for (std::size_t at = 0; at < file_bytes_;) {
        const ssize_t n =
            ::pread(fd_, chunk.data(), std::min(chunk.size(), file_bytes_ - at), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += std::size_t(n);
        carried.append(chunk.data(), std::size_t(n));
        const std::size_t last = carried.rfind('\n');
        if (last == std::string::npos)
            continue;
        visit_lines(std::string_view(carried).substr(0, last + 1));
        carried.erase(0, last + 1);
    }
    if (!carried.empty())
        visit_lines(carried);
}

nlohmann::json JsonSpool::stand_in() const {
    return nlohmann::json::binary({}, id_);
}

bool JsonSpool::stands_for(const nlohmann::json& value) const {
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == id_;
}

void write_json(std::ostream& out, const nlohmann::json& value, int indent,
                const JsonSpools& spools) {
    JsonWriter(out, indent, spools).value(value, 0);
}

} // namespace tvcard
