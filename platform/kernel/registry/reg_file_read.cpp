// Reading .reg files: finding the driver key among the sections, checking that
// every section lies below it, and applying the sections in file order.
#include "platform/kernel/registry/reg_file_internal.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace hk {

using regfile::Section;

namespace {

std::string join_levels(const std::vector<std::string>& levels, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < levels.size(); ++i) {
        if (i > from)
            out += '\\';
        out += levels[i];
    }
    return out;
}

bool lies_below(const std::vector<std::string>& path, const std::vector<std::string>& root) {
    if (path.size() < root.size())
        return false;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (!regfile::equal_levels(path[i], root[i]))
            return false;
    return true;
}

RegResult<std::vector<Section>> read_sections(std::string_view file_bytes) {
    auto text = regfile::decode_to_utf8(file_bytes);
    if (!text)
        return text.error();
    auto lines = regfile::logical_lines(*text);
    if (!lines)
        return lines.error();
    if (lines->empty() || lines->front().text != kRegFileHeader)
        return RegError{1, "the file does not start with \"" + std::string(kRegFileHeader) + "\""};
    lines->erase(lines->begin());
    return regfile::parse_sections(*lines);
}

// The shortest path is the driver key's; the first section of that length wins.
const std::vector<std::string>& shortest_path(const std::vector<Section>& sections) {
    const Section* shortest = &sections.front();
    for (const auto& s : sections)
        if (s.path.size() < shortest->path.size())
            shortest = &s;
    return shortest->path;
}

std::optional<RegError> check_placement(const std::vector<Section>& sections,
                                        const std::vector<std::string>& root,
                                        std::size_t root_depth_in_tree) {
    for (const auto& s : sections) {
        if (!lies_below(s.path, root))
            return RegError{s.line, "the key " + regfile::excerpt(join_levels(s.path)) +
                                        " does not lie below the driver key " +
                                        regfile::excerpt(join_levels(root))};
        if (s.remove && s.path.size() == root.size())
            return RegError{s.line, "the driver key itself cannot be deleted"};
        if (root_depth_in_tree + s.path.size() - root.size() > kMaxKeyDepth)
            return RegError{s.line, "the key nests deeper than 512 levels below its root"};
    }
    return std::nullopt;
}

void apply_section(const Section& s, RegistryKey& root, std::size_t root_levels) {
    const auto relative = join_levels(s.path, root_levels);
    if (s.remove) {
        root.delete_subkey(relative);
        return;
    }
    const auto key = relative.empty() ? root.shared_from_this() : root.create_subkey(relative);
    for (const auto& op : s.values) {
        if (op.value)
            key->set_value(op.name, *op.value);
        else
            key->delete_value(op.name);
    }
}

RegResult<void> apply_sections(const std::vector<Section>& sections, RegistryKey& root,
                               std::size_t root_levels) {
    try {
        for (const auto& s : sections)
            apply_section(s, root, root_levels);
    } catch (const std::exception& e) {
        // Only a key deleted by someone else meanwhile gets here; the checks
        // before applying refuse everything the file itself could get wrong.
        return RegError{0, std::string("the key changed while the file was applied: ") + e.what()};
    }
    return {};
}

} // namespace

std::string RegError::to_string() const {
    const auto where = line == 0 ? std::string() : std::to_string(line);
    if (!file.empty())
        return file + (where.empty() ? "" : ":" + where) + ": " + message;
    return where.empty() ? message : "line " + where + ": " + message;
}

RegResult<RegFileContents> parse_reg_text(std::string_view file_bytes) {
    auto sections = read_sections(file_bytes);
    if (!sections)
        return sections.error();
    if (sections->empty())
        return RegError{0, "the file holds no key"};
    const auto root = shortest_path(*sections);
    if (auto error = check_placement(*sections, root, 0))
        return *error;
    RegFileContents contents{RegistryKey::create_root(root.back()), join_levels(root)};
    if (auto applied = apply_sections(*sections, *contents.key, root.size()); !applied)
        return applied.error();
    return contents;
}

RegResult<void> apply_reg_text(std::string_view file_bytes, RegistryKey& key,
                               std::string_view key_path) {
    const auto root = regfile::split_levels(key_path);
    if (auto error = regfile::key_path_error(root))
        return RegError{0, "driver key path: " + *error};
    if (key.deleted())
        return RegError{0, "the driver key has been deleted"};
    auto sections = read_sections(file_bytes);
    if (!sections)
        return sections.error();
    if (auto error = check_placement(*sections, root, key.depth()))
        return *error;
    return apply_sections(*sections, key, root.size());
}

RegResult<RegFileContents> read_reg_file(const std::filesystem::path& path) {
    const auto fail = [&](std::size_t line, std::string message) {
        return RegError{line, std::move(message), path.string()};
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return fail(0, "cannot read the file: " + ec.message());
    if (size > kMaxRegFileBytes)
        return fail(0,
                    "the file is larger than " + std::to_string(kMaxRegFileBytes >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in)
        return fail(0, "cannot read the file");
    auto contents = parse_reg_text(bytes.str());
    if (!contents)
        return fail(contents.error().line, contents.error().message);
    return contents;
}

RegResult<std::shared_ptr<RegistryKey>> load_reg_file(const std::filesystem::path& path) {
    auto contents = read_reg_file(path);
    if (!contents)
        return contents.error();
    return contents->key;
}

} // namespace hk
