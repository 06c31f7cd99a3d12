#include "app/tvcard/shell/line_history.h"

#include <deque>
#include <fstream>

namespace tvcard {

bool History::add(const std::string& typed) {
    // A completion leaves a space behind; the line is kept without it.
    const std::size_t end = typed.find_last_not_of(" \t");
    if (end == std::string::npos)
        return false;
    const std::string line = typed.substr(0, end + 1);
    if (!entries_.empty() && entries_.back() == line)
        return false;
    if (limit_ == 0)
        return false;
    if (entries_.size() >= limit_)
        entries_.erase(entries_.begin(), entries_.begin() + (entries_.size() - limit_ + 1));
    entries_.push_back(line);
    return true;
}

std::optional<std::filesystem::path>
history_file_path(const std::function<const char*(const char*)>& variable) {
    if (const char* own = variable("TVCARD_HISTORY")) {
        if (*own == '\0')
            return std::nullopt;
        return std::filesystem::path(own);
    }
    // Relative values are to be ignored, as the XDG base directories say.
    const char* state = variable("XDG_STATE_HOME");
    if (state && *state == '/')
        return std::filesystem::path(state) / "tvcard" / "history";
    const char* home = variable("HOME");
    if (home && *home != '\0')
        return std::filesystem::path(home) / ".local" / "state" / "tvcard" / "history";
    return std::nullopt;
}

std::vector<std::string> load_history_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in || limit == 0)
        return {};
    std::deque<std::string> lines;
    std::size_t total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        ++total;
        lines.push_back(std::move(line));
        if (lines.size() > limit)
            lines.pop_front();
    }
    in.close();
    if (total > limit) {
        // Written aside and renamed, so a failure leaves the old file whole.
        std::filesystem::path aside = path;
        aside += ".new";
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << "\n";
        out.close();
        std::error_code error;
        if (out)
            std::filesystem::rename(aside, path, error);
        else
            std::filesystem::remove(aside, error);
    }
    return {lines.begin(), lines.end()};
}

bool append_history_file(const std::filesystem::path& path, const std::string& line) {
    std::error_code error;
    if (path.has_parent_path() && !std::filesystem::exists(path.parent_path(), error)) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            return false;
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << "\n";
    out.flush();
    return static_cast<bool>(out);
}

} // namespace tvcard
