#include "app/tvcard/fault_report.h"

#include "app/tvcard/quantities.h"

namespace tvcard {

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
