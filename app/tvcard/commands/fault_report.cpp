#include "app/tvcard/commands/fault_report.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/quantities.h"

#include "card/faults/fault_plan_json.h"

namespace tvcard {

card::FaultPlan read_fault_plan(const std::string& path) {
    card::FaultPlan plan;
    try {
        plan = card::load_fault_plan(path);
    } catch (const card::FaultPlanError& error) {
        throw UsageError(error.what(), "Correct the fault plan; 'tvcard help faults' shows its "
                                       "form, with plans that work.");
    }
    if (auto problem = card::fault_plan_problem(plan))
        throw UsageError("fault plan '" + path + "': " + *problem,
                         "Correct the fault plan; 'tvcard help faults' lists what it may name.");
    return plan;
}

nlohmann::json fired_json(const std::vector<card::FiredFault>& fired) {
    nlohmann::json list = nlohmann::json::array();
    for (const card::FiredFault& f : fired)
        list.push_back({{"fault", f.fault},
                        {"description", f.description},
                        {"occurrence", f.occurrence},
                        {"time_100ns", f.time},
                        {"detail", f.detail}});
    return list;
}

std::string fired_text(const std::vector<card::FiredFault>& fired) {
    if (fired.empty())
        return "no fault of the plan fired\n";
    std::string text =
        std::to_string(fired.size()) + (fired.size() == 1 ? " fault" : " faults") + " fired:\n";
    for (const card::FiredFault& f : fired)
        text += "  [" + std::to_string(f.fault) + "] " + f.description + ", occurrence " +
                std::to_string(f.occurrence) + " at " + seconds_text(f.time) + ": " + f.detail +
                "\n";
    return text;
}

} // namespace tvcard
