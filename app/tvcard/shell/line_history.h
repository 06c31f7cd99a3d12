// The lines typed at the shell's prompt: which are kept (the bounded list
// libedit recalls them from) and the file they are kept in between sessions.
//
// The file is TVCARD_HISTORY when set (empty: no file), else
// $XDG_STATE_HOME/tvcard/history, else ~/.local/state/tvcard/history; with
// neither XDG_STATE_HOME nor HOME there is no file. Each accepted line is
// appended at once, so a session that ends badly keeps its lines; the file is
// cut back to the bound when it is loaded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

inline constexpr std::size_t kHistoryLimit = 1000;

class History {
  public:
    explicit History(std::size_t limit = kHistoryLimit) : limit_(limit) {}

    // Keeps a line, trailing blanks cut: not a blank one, nor the same as the
    // last; the oldest goes when the bound is passed. True when kept.
    bool add(const std::string& line);
    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t limit() const { return limit_; }

  private:
    std::size_t limit_;
    std::vector<std::string> entries_;
};

// Where the history file is, from the environment as `variable` reads it.
std::optional<std::filesystem::path>
history_file_path(const std::function<const char*(const char*)>& variable);

// The last `limit` lines of the file (none when it does not read), in order;
// a file longer than that is written back cut to them.
std::vector<std::string> load_history_file(const std::filesystem::path& path, std::size_t limit);
// Appends one line, making the folders as needed (private to the user).
// False when it cannot be written; the session goes on without it.
bool append_history_file(const std::filesystem::path& path, const std::string& line);

} // namespace tvcard
