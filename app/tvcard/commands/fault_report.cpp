#include "app/tvcard/commands/fault_report.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/quantities.h"

#include "card/faults/fault_plan_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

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
    for (std::size_t i = 0; i < fired.size() && i < kFiredLinesShown; ++i) {
        const card::FiredFault& f = fired[i];
        text += "  [" + std::to_string(f.fault) + "] " + f.description + ", occurrence " +
                std::to_string(f.occurrence) + " at " + seconds_text(f.time) + ": " + f.detail +
                "\n";
    }
    if (fired.size() > kFiredLinesShown)
        text += "  ... and " + std::to_string(fired.size() - kFiredLinesShown) +
                " more (the summary counts them all)\n";
    return text;
}

namespace {

struct Where {
    std::string detail;
    std::uint64_t count = 0;
};

struct FaultDid {
    std::size_t fault = 0;
    std::string description;
    std::uint64_t count = 0;
    hk::VirtualTime first = 0;
    hk::VirtualTime last = 0;
    std::vector<Where> where; // in the order first seen
};

std::vector<FaultDid> what_each_did(const std::vector<card::FiredFault>& fired,
                                    const card::FaultPlan* plan) {
    std::vector<FaultDid> did;
    if (plan != nullptr)
        for (std::size_t i = 0; i < plan->faults.size(); ++i)
            did.push_back({i, card::describe_fault(plan->faults[i]), 0, 0, 0, {}});
    for (const card::FiredFault& f : fired) {
        auto it = std::find_if(did.begin(), did.end(),
                               [&](const FaultDid& d) { return d.fault == f.fault; });
        if (it == did.end()) {
            did.push_back({f.fault, f.description, 0, f.time, f.time, {}});
            it = did.end() - 1;
        }
        if (it->count == 0)
            it->first = f.time;
        ++it->count;
        it->last = f.time;
        auto place = std::find_if(it->where.begin(), it->where.end(),
                                  [&](const Where& w) { return w.detail == f.detail; });
        if (place == it->where.end())
            it->where.push_back({f.detail, 1});
        else
            ++place->count;
    }
    std::sort(did.begin(), did.end(),
              [](const FaultDid& a, const FaultDid& b) { return a.fault < b.fault; });
    return did;
}

std::string times_text(std::uint64_t count) {
    return count == 1 ? "once" : std::to_string(count) + " times";
}

} // namespace

nlohmann::json fired_summary_json(const std::vector<card::FiredFault>& fired,
                                  const card::FaultPlan* plan) {
    nlohmann::json list = nlohmann::json::array();
    for (const FaultDid& d : what_each_did(fired, plan)) {
        nlohmann::json where = nlohmann::json::array();
        for (const Where& w : d.where)
            where.push_back({{"detail", w.detail}, {"count", w.count}});
        nlohmann::json entry = {{"fault", d.fault},
                                {"description", d.description},
                                {"fired", d.count},
                                {"where", where}};
        if (d.count > 0) {
            entry["first_100ns"] = d.first;
            entry["last_100ns"] = d.last;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

std::string fired_summary_text(const std::vector<card::FiredFault>& fired,
                               const card::FaultPlan* plan) {
    const std::vector<FaultDid> did = what_each_did(fired, plan);
    const auto firing =
        std::count_if(did.begin(), did.end(), [](const FaultDid& d) { return d.count > 0; });
    std::string text = "what the fault plan did: " + std::to_string(firing) + " of " +
                       std::to_string(did.size()) + (did.size() == 1 ? " fault" : " faults") +
                       " fired, " + times_text(fired.size()) + " in all\n";
    for (const FaultDid& d : did) {
        text += "  [" + std::to_string(d.fault) + "] " + d.description + ": ";
        if (d.count == 0) {
            text += "never fired\n";
            continue;
        }
        text += times_text(d.count) +
                (d.count == 1 ? ", at " + seconds_text(d.first)
                              : ", from " + seconds_text(d.first) + " to " + seconds_text(d.last)) +
                "\n";
        for (const Where& w : d.where)
            text += "      " + std::to_string(w.count) + "x " + w.detail + "\n";
    }
    return text;
}

} // namespace tvcard
