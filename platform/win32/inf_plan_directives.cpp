// The install section's directives: the files, the registry lines, and what is
// left to the platform.
#include "platform/win32/inf_plan_steps.h"
#include "platform/win32/pnp_errors.h"

namespace win32host::detail {
namespace {

PlanError add_registry_sections(const InfFile& inf, const InfLine& directive,
                                InfInstallPlan& plan) {
    for (const std::string& name : directive.fields) {
        if (name.empty()) {
            continue;
        }
        const InfSection* section = inf.section(name);
        if (section == nullptr) {
            return InfError{directive.line, ERROR_SECTION_NOT_FOUND,
                            "AddReg section [" + name + "] does not exist"};
        }
        for (const InfLine& line : section->lines) {
            auto op = parse_addreg_line(line);
            if (!op) {
                return op.error();
            }
            plan.add_reg.push_back(std::move(op.value()));
        }
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) {
        text += (text.empty() ? "" : ", ") + field;
    }
    return text;
}

} // namespace

PlanError read_install_directives(const InfFile& inf, const InfPlanContext& context,
                                  InfInstallPlan& plan) {
    const InfSection* install = inf.section(plan.install_section);
    for (const InfLine& line : install->lines) {
        if (!line.key) {
            return InfError{line.line, ERROR_GENERAL_SYNTAX,
                            "install section line is not a \"directive = value\" line"};
        }
        PlanError error;
        if (inf_names_equal(*line.key, "CopyFiles")) {
            error = add_copy_files(inf, context, line, plan);
        } else if (inf_names_equal(*line.key, "AddReg")) {
            error = add_registry_sections(inf, line, plan);
        } else if (inf_names_equal(*line.key, "Include") || inf_names_equal(*line.key, "Needs")) {
            plan.notes.push_back(*line.key + "=" + joined(line.fields) +
                                 ": the platform's own INF sections, left to the platform");
        } else {
            plan.notes.push_back(*line.key + "= not carried out by this installer");
        }
        if (error) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace win32host::detail
