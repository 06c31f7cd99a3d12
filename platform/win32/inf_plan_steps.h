// The steps of plan_inf_install, one concern each.
#pragma once

#include "platform/win32/inf_install_plan.h"

#include <optional>

namespace win32host::detail {

using PlanError = std::optional<InfError>;

PlanError read_inf_version(const InfFile& inf, InfInstallPlan& plan);
PlanError find_inf_model(const InfFile& inf, std::string_view hardware_id,
                         const InfPlanContext& context, InfInstallPlan& plan);
// The install section for the model, with its decoration.
PlanError choose_install_section(const InfFile& inf, const InfPlanContext& context,
                                 const std::string& base, std::size_t model_line,
                                 InfInstallPlan& plan);
PlanError read_install_directives(const InfFile& inf, const InfPlanContext& context,
                                  InfInstallPlan& plan);
PlanError add_copy_files(const InfFile& inf, const InfPlanContext& context,
                         const InfLine& directive, InfInstallPlan& plan);
PlanError read_inf_service(const InfFile& inf, InfInstallPlan& plan);

} // namespace win32host::detail
