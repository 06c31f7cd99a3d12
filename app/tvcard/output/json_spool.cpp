#include "app/tvcard/output/json_spool.h"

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

void write_scalar(std::ostream& out, const nlohmann::json& value) {
    out << value.dump(-1, ' ', false, kReplace);
}

void write_key(std::ostream& out, const std::string& key, int indent) {
    write_scalar(out, nlohmann::json(key));
    out << (indent < 0 ? ":" : ": ");
}

void write_value(std::ostream& out, const nlohmann::json& value, int indent, int depth,
                 const JsonSpools& spools);

// The elements of a container, or of a spool, the way dump() lays them out:
// compact, or one a line indented a level deeper than the brackets.
template <typename Each>
void write_elements(std::ostream& out, char open, char close, bool empty, int indent, int depth,
                    Each each) {
    if (empty) {
        out << open << close;
        return;
    }
    out << open;
    if (indent >= 0)
        out << '\n';
    const std::string inner(indent < 0 ? 0 : std::size_t(indent) * (depth + 1), ' ');
    bool first = true;
    each([&] {
        if (!first)
            out << (indent < 0 ? "," : ",\n");
        first = false;
        out << inner;
    });
    if (indent >= 0)
        out << '\n' << std::string(std::size_t(indent) * depth, ' ');
    out << close;
}

void write_spool(std::ostream& out, const JsonSpool& spool, int indent, int depth,
                 const JsonSpools& spools) {
    write_elements(out, '[', ']', spool.size() == 0, indent, depth, [&](auto&& next) {
        spool.visit([&](std::string_view text) {
            if (!out)
                return;
            next();
            if (indent < 0)
                out << text;
            else
                write_value(out, nlohmann::json::parse(text), indent, depth + 1, spools);
        });
    });
}

void write_value(std::ostream& out, const nlohmann::json& value, int indent, int depth,
                 const JsonSpools& spools) {
    switch (value.type()) {
    case nlohmann::json::value_t::object:
        write_elements(out, '{', '}', value.empty(), indent, depth, [&](auto&& next) {
            for (auto it = value.begin(); it != value.end() && out; ++it) {
                next();
                write_key(out, it.key(), indent);
                write_value(out, it.value(), indent, depth + 1, spools);
            }
        });
        return;
    case nlohmann::json::value_t::array:
        write_elements(out, '[', ']', value.empty(), indent, depth, [&](auto&& next) {
            for (const nlohmann::json& element : value) {
                if (!out)
                    return;
                next();
                write_value(out, element, indent, depth + 1, spools);
            }
        });
        return;
    case nlohmann::json::value_t::binary:
        for (const auto& spool : spools)
            if (spool->stands_for(value)) {
                write_spool(out, *spool, indent, depth, spools);
                return;
            }
        // Only spools make binary values, and their results carry them.
        out << "[]";
        return;
    default:
        write_scalar(out, value);
        return;
    }
}

} // namespace

JsonSpool::JsonSpool() : id_(next_id()) {}

JsonSpool::~JsonSpool() {
    if (fd_ >= 0)
        ::close(fd_);
}

void JsonSpool::push_back(const nlohmann::json& element) {
    pending_ += element.dump(-1, ' ', false, kReplace);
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
    write_value(out, value, indent, 0, spools);
}

} // namespace tvcard
