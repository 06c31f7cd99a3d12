// The ';' comment lines of a .reg file and where they stand, so that a file
// tvcard saves back keeps the notes its user wrote in it.
#include "platform/kernel/registry/reg_file_internal.h"

namespace hk {

namespace {

std::string without_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

// The value name a value line starts with: "Name"= (escapes \\ and \") or @=.
std::optional<std::string> value_name(std::string_view line) {
    if (line.starts_with("@="))
        return std::string();
    if (!line.starts_with("\""))
        return std::nullopt;
    std::string name;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            name += line[++i];
        } else if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '=')
                return name;
            return std::nullopt;
        } else {
            name += line[i];
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<RegComment> reg_file_comments(std::string_view file_bytes) {
    std::vector<RegComment> comments;
    auto text = regfile::decode_to_utf8(file_bytes);
    if (!text)
        return comments;
    std::vector<std::string> pending;
    std::string section;
    bool continued = false; // inside a hex value continued with a backslash
    std::size_t start = 0;
    const std::string& all = *text;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = without_line_end(all.substr(start, end - start));
        start = end + 1;
        std::string_view body(line);
        body.remove_prefix(std::min(body.find_first_not_of(" \t"), body.size()));
        if (continued) {
            continued = body.ends_with("\\");
            continue;
        }
        if (body.starts_with(";")) {
            pending.push_back(line);
            continue;
        }
        if (body.empty() || body == kRegFileHeader)
            continue;
        if (body.starts_with("[") && body.ends_with("]")) {
            section = std::string(body.substr(1, body.size() - 2));
            if (!pending.empty())
                comments.push_back({section, std::nullopt, std::move(pending)});
            pending.clear();
            continue;
        }
        if (auto name = value_name(body); name && !pending.empty()) {
            comments.push_back({section, *name, std::move(pending)});
            pending.clear();
        }
        continued = body.ends_with("\\");
    }
    if (!pending.empty())
        comments.push_back({std::string(), std::nullopt, std::move(pending)});
    return comments;
}

} // namespace hk
