// CopyFiles: the files an install copies and where they lie beside the INF.
#include "platform/win32/inf_plan_steps.h"
#include "platform/win32/path_mapping.h"
#include "platform/win32/pnp_errors.h"

#include <system_error>

namespace win32host::detail {
namespace {

bool plain_file_name(std::string_view name) {
    return !name.empty() && name.find_first_of("\\/:*?\"<>|") == std::string_view::npos &&
           name != "." && name != "..";
}

// The parts of a relative Windows folder ("\drivers\x86" or "drivers").
bool folder_parts(std::string_view text, std::vector<std::string>& parts) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\\/", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == ".." || part.find(':') != std::string_view::npos) {
            return false; // sources stay below the INF's folder
        }
        parts.emplace_back(part);
    }
    return true;
}

const InfLine* listed_file(const InfFile& inf, const InfPlanContext& context,
                           const std::string& name, bool& have_list) {
    for (const std::string& section :
         {"SourceDisksFiles." + context.architecture, std::string("SourceDisksFiles")}) {
        if (inf.section(section) != nullptr) {
            have_list = true;
            if (const InfLine* line = inf.line_with_key(section, name)) {
                return line;
            }
        }
    }
    return nullptr;
}

const InfLine* listed_disk(const InfFile& inf, const InfPlanContext& context,
                           const std::string& id) {
    for (const std::string& section :
         {"SourceDisksNames." + context.architecture, std::string("SourceDisksNames")}) {
        if (const InfLine* line = inf.line_with_key(section, id)) {
            return line;
        }
    }
    return nullptr;
}

// Where the source of a file lies, as parts below the INF's folder.
PlanError source_parts(const InfFile& inf, const InfPlanContext& context, const InfLine& file_line,
                       const std::string& name, std::vector<std::string>& parts) {
    bool have_list = false;
    const InfLine* listed = listed_file(inf, context, name, have_list);
    if (!have_list) {
        parts.push_back(name);
        return std::nullopt;
    }
    if (listed == nullptr) {
        return InfError{file_line.line, ERROR_LINE_NOT_FOUND,
                        "\"" + name + "\" is not listed in [SourceDisksFiles]"};
    }
    const std::string disk_id = listed->fields.front();
    const InfLine* disk = listed_disk(inf, context, disk_id);
    if (disk == nullptr) {
        return InfError{listed->line, ERROR_LINE_NOT_FOUND,
                        "disk " + disk_id + " of \"" + name + "\" is not in [SourceDisksNames]"};
    }
    const std::string disk_path = disk->fields.size() > 3 ? disk->fields[3] : "";
    const std::string subdir = listed->fields.size() > 1 ? listed->fields[1] : "";
    if (!folder_parts(disk_path, parts) || !folder_parts(subdir, parts)) {
        return InfError{listed->line, ERROR_GENERAL_SYNTAX,
                        "the source of \"" + name + "\" lies outside the INF's folder"};
    }
    parts.push_back(name);
    return std::nullopt;
}

PlanError add_file(const InfFile& inf, const InfPlanContext& context, const InfLine& line,
                   std::string destination, std::string source, InfInstallPlan& plan) {
    if (source.empty()) {
        source = destination;
    }
    if (!plain_file_name(destination) || !plain_file_name(source)) {
        return InfError{line.line, ERROR_GENERAL_SYNTAX,
                        "\"" + destination + "\" is not a plain file name"};
    }
    std::vector<std::string> parts;
    if (auto error = source_parts(inf, context, line, source, parts)) {
        return error;
    }
    const std::filesystem::path path = resolve_without_case(context.inf_folder, parts);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return InfError{line.line, ERROR_FILE_NOT_FOUND,
                        "driver file \"" + source + "\" is missing (looked for " + path.string() +
                            ")"};
    }
    plan.files.push_back(InfCopyFile{line.line, std::move(destination), std::move(source), path});
    return std::nullopt;
}

} // namespace

PlanError add_copy_files(const InfFile& inf, const InfPlanContext& context,
                         const InfLine& directive, InfInstallPlan& plan) {
    for (const std::string& entry : directive.fields) {
        if (entry.empty()) {
            continue;
        }
        if (entry.front() == '@') {
            if (auto error = add_file(inf, context, directive, entry.substr(1), "", plan)) {
                return error;
            }
            continue;
        }
        const InfSection* list = inf.section(entry);
        if (list == nullptr) {
            return InfError{directive.line, ERROR_SECTION_NOT_FOUND,
                            "CopyFiles section [" + entry + "] does not exist"};
        }
        for (const InfLine& line : list->lines) {
            if (line.key) {
                return InfError{line.line, ERROR_GENERAL_SYNTAX,
                                "file list line is not \"destination[, source]\""};
            }
            const std::string source = line.fields.size() > 1 ? line.fields[1] : "";
            if (auto error = add_file(inf, context, line, line.fields[0], source, plan)) {
                return error;
            }
        }
    }
    return std::nullopt;
}

} // namespace win32host::detail
