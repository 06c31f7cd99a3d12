// [Manufacturer] and the models sections: which model serves the hardware id.
#include "platform/win32/inf_plan_steps.h"
#include "platform/win32/pnp_errors.h"

namespace win32host::detail {
namespace {

// How well a decoration ("NTamd64", "NTamd64.10.0", "NT") fits: 2 for the
// architecture, 1 for plain NT, 0 for none.
int decoration_fit(std::string_view decoration, std::string_view architecture) {
    const std::string_view platform = decoration.substr(0, decoration.find('.'));
    if (inf_names_equal(platform, "NT" + std::string(architecture))) {
        return 2;
    }
    return inf_names_equal(platform, "NT") ? 1 : 0;
}

// The models section that a [Manufacturer] line names for this architecture;
// empty when the line serves other architectures only.
std::string models_section_for(const InfLine& line, std::string_view architecture) {
    const std::string& base = line.fields.front();
    if (line.fields.size() == 1) {
        return base;
    }
    int best_fit = 0;
    std::string best;
    for (std::size_t i = 1; i < line.fields.size(); ++i) {
        const int fit = decoration_fit(line.fields[i], architecture);
        if (fit > best_fit) {
            best_fit = fit;
            best = base + "." + line.fields[i];
        }
    }
    return best;
}

bool model_serves(const InfLine& model, std::string_view hardware_id, std::string& matched) {
    for (std::size_t i = 1; i < model.fields.size(); ++i) {
        if (inf_names_equal(model.fields[i], hardware_id)) {
            matched = model.fields[i];
            return true;
        }
    }
    return false;
}

} // namespace

PlanError find_inf_model(const InfFile& inf, std::string_view hardware_id,
                         const InfPlanContext& context, InfInstallPlan& plan) {
    const InfSection* manufacturers = inf.section("Manufacturer");
    if (manufacturers == nullptr) {
        return InfError{0, ERROR_SECTION_NOT_FOUND, "no [Manufacturer] section"};
    }
    bool any_for_architecture = false;
    for (const InfLine& maker : manufacturers->lines) {
        if (maker.fields.front().empty()) {
            return InfError{maker.line, ERROR_GENERAL_SYNTAX,
                            "[Manufacturer] line names no models section"};
        }
        const std::string models_name = models_section_for(maker, context.architecture);
        if (models_name.empty()) {
            continue;
        }
        any_for_architecture = true;
        const InfSection* models = inf.section(models_name);
        if (models == nullptr) {
            return InfError{maker.line, ERROR_SECTION_NOT_FOUND,
                            "models section [" + models_name + "] does not exist"};
        }
        for (const InfLine& model : models->lines) {
            if (!model.key || model.fields.size() < 2 || model.fields[0].empty()) {
                return InfError{model.line, ERROR_GENERAL_SYNTAX,
                                "model line is not \"description = install-section, "
                                "hardware-id[, compatible-id...]\""};
            }
            std::string matched;
            if (model_serves(model, hardware_id, matched)) {
                plan.manufacturer = maker.key ? *maker.key : maker.fields.front();
                plan.models_section = models->name;
                plan.description = *model.key;
                plan.matching_id = matched;
                return choose_install_section(inf, context, model.fields[0], model.line, plan);
            }
        }
    }
    if (!any_for_architecture) {
        return InfError{manufacturers->line, ERROR_NO_COMPAT_DRIVERS,
                        "no [Manufacturer] entry serves the NT" + context.architecture +
                            " platform"};
    }
    return InfError{0, ERROR_NO_COMPAT_DRIVERS,
                    "the INF does not serve hardware id \"" + std::string(hardware_id) + "\""};
}

PlanError choose_install_section(const InfFile& inf, const InfPlanContext& context,
                                 const std::string& base, std::size_t model_line,
                                 InfInstallPlan& plan) {
    for (const std::string& name : {base + ".NT" + context.architecture, base + ".NT", base}) {
        if (const InfSection* section = inf.section(name)) {
            plan.install_section = section->name;
            plan.install_section_base = base;
            return std::nullopt;
        }
    }
    return InfError{model_line, ERROR_SECTION_NOT_FOUND,
                    "install section [" + base + "] does not exist (nor [" + base + ".NT" +
                        context.architecture + "] or [" + base + ".NT])"};
}

} // namespace win32host::detail
