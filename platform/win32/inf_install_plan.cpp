#include "platform/win32/inf_install_plan.h"
#include "platform/win32/inf_plan_steps.h"

namespace win32host {

Outcome<InfInstallPlan, InfError> plan_inf_install(const InfFile& inf, std::string_view hardware_id,
                                                   const InfPlanContext& context) {
    InfInstallPlan plan;
    if (auto error = detail::read_inf_version(inf, plan)) {
        return *error;
    }
    if (auto error = detail::find_inf_model(inf, hardware_id, context, plan)) {
        return *error;
    }
    if (auto error = detail::read_install_directives(inf, context, plan)) {
        return *error;
    }
    if (auto error = detail::read_inf_service(inf, plan)) {
        return *error;
    }
    return plan;
}

} // namespace win32host
