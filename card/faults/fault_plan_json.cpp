#include "card/faults/fault_plan_json.h"

#include "card/faults/fault_kinds.h"
#include "card/faults/fault_plan_json_locate.h"
#include "card/faults/fault_plan_reader.h"
#include "card/json/json_nesting.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace card {

namespace {

using nlohmann::json;

// The members of a fault's trigger: every kind takes "at" and "count"; those
// the kernel fails at the next occurrences only take no probability.
constexpr std::string_view kTriggerMembers[] = {"at", "count", "probability", "seed"};
constexpr std::size_t kNextOnlyTriggerMembers = 2;

class PlanReader : public FaultMemberReader {
  public:
    using FaultMemberReader::FaultMemberReader;

    FaultPlan plan(const json& root) const {
        const JsonPath top;
        if (!root.is_object())
            fail(top, "a fault plan is a JSON object with \"faults\" (and \"seed\")");
        only_members(root, top, {"seed", "faults"});
        FaultPlan plan;
        if (const json* seed = member(root, "seed"))
            plan.seed = whole(*seed, {"seed"}, 0, UINT64_MAX);
        if (const json* faults = member(root, "faults")) {
            const JsonPath list{"faults"};
            if (!faults->is_array())
                fail(list, "is a list of faults, not " + shown(*faults));
            if (faults->size() > kMaxFaultPlanFaults)
                fail(list, "more than " + std::to_string(kMaxFaultPlanFaults) + " faults");
            for (std::size_t i = 0; i < faults->size(); ++i)
                plan.faults.push_back(fault((*faults)[i], down(list, i)));
        }
        if (auto problem = fault_plan_problem(plan))
            fail({"faults"}, *problem);
        return plan;
    }

  private:
    const FaultKind& kind(const json& j, const JsonPath& path) const {
        const json* value = member(j, "kind");
        if (value == nullptr || !value->is_string() ||
            fault_kind_named(value->get_ref<const std::string&>()) == nullptr) {
            std::string list;
            for (const FaultKind& k : fault_kinds())
                list += (list.empty() ? "" : ", ") + std::string(k.name);
            if (value == nullptr)
                fail(path, "this fault needs \"kind\" (" + list + ")");
            fail(down(path, "kind"), shown(*value) + " is not a fault kind (" + list + ")");
        }
        return *fault_kind_named(value->get_ref<const std::string&>());
    }

    FaultTrigger trigger(const json& object, const JsonPath& path, bool next_only) const {
        FaultTrigger when;
        const json* at = member(object, "at");
        const json* count = member(object, "count");
        const json* probability = member(object, "probability");
        const json* seed = member(object, "seed");
        if (at && probability)
            fail(down(path, "probability"), "\"at\" and \"probability\" exclude each other");
        if (seed && !probability)
            fail(down(path, "seed"), "a seed goes with a \"probability\"");
        if (at)
            when.at = whole(*at, down(path, "at"), 1, INT64_MAX);
        if (probability) {
            const JsonPath where = down(path, "probability");
            if (!probability->is_number())
                fail(where, shown(*probability) + " is not a number");
            const double p = probability->get<double>();
            if (!(p > 0.0 && p <= 1.0))
                fail(where, shown(*probability) + " is not above 0 and at most 1");
            when.probability = p;
            when.count = 0;
        }
        if (seed)
            when.seed = whole(*seed, down(path, "seed"), 0, UINT64_MAX);
        if (count)
            when.count = whole(*count, down(path, "count"), 0, INT64_MAX);
        if (next_only && probability)
            fail(down(path, "probability"), "the kernel fails the next occurrences only: no "
                                            "probability here");
        if (next_only && when.at != 1)
            fail(down(path, "at"), "the kernel fails the next occurrences only: \"at\" is 1");
        return when;
    }

    Fault fault(const json& j, const JsonPath& path) const {
        if (!j.is_object())
            fail(path, "a fault is a JSON object with a \"kind\", not " + shown(j));
        const FaultKind& k = kind(j, path);
        std::vector<std::string_view> allowed{"kind"};
        const std::size_t trigger_members =
            k.next_only ? kNextOnlyTriggerMembers : std::size(kTriggerMembers);
        allowed.insert(allowed.end(), kTriggerMembers, kTriggerMembers + trigger_members);
        allowed.insert(allowed.end(), k.members.begin(), k.members.end());
        only_members(j, path, allowed);
        Fault f;
        f.what = k.read(*this, j, path);
        f.when = trigger(j, path, k.next_only);
        return f;
    }
};

// The parser's own words without its exception tag and position, which the
// message gives in its own form.
std::string syntax_problem(const json::exception& error) {
    std::string what = error.what();
    const std::size_t column = what.find("column ");
    if (column != std::string::npos) {
        const std::size_t colon = what.find(": ", column);
        if (colon != std::string::npos)
            return what.substr(colon + 2);
    }
    const std::size_t tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

void write_when(nlohmann::ordered_json& out, const FaultTrigger& when) {
    if (when.probability) {
        out["probability"] = *when.probability;
        if (when.seed)
            out["seed"] = *when.seed;
    } else {
        out["at"] = when.at;
    }
    out["count"] = when.count;
}

} // namespace

FaultPlan parse_fault_plan(std::string_view text, std::string_view source) {
    if (text.size() > kMaxFaultPlanBytes)
        throw FaultPlanError(std::string(source) + ": larger than " +
                                 std::to_string(kMaxFaultPlanBytes) + " bytes, not read",
                             "", 0, 0);
    if (const auto deep = json_too_deep(text)) {
        const TextPosition at = text_position(text, *deep);
        throw FaultPlanError(std::string(source) + ", line " + std::to_string(at.line) +
                                 ", column " + std::to_string(at.column) + ": " +
                                 json_nesting_problem(),
                             "", at.line, at.column);
    }
    json document;
    try {
        document = json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const json::parse_error& error) {
        const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
        const TextPosition at = text_position(text, offset);
        throw FaultPlanError(std::string(source) + ", line " + std::to_string(at.line) +
                                 ", column " + std::to_string(at.column) +
                                 ": not JSON: " + syntax_problem(error),
                             "", at.line, at.column);
    } catch (const json::exception& error) {
        // A number too large for any JSON number type, say: well-formed text
        // the parser cannot hold, and it does not tell where.
        throw FaultPlanError(std::string(source) + ": not JSON: " + syntax_problem(error), "", 0,
                             0);
    }
    return PlanReader(text, source).plan(document);
}

FaultPlan load_fault_plan(const std::string& path) {
    const std::string source = "fault plan '" + path + "'";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FaultPlanError(source + ": cannot be opened", "", 0, 0);
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFaultPlanBytes)
            throw FaultPlanError(source + ": larger than " + std::to_string(kMaxFaultPlanBytes) +
                                     " bytes, not read",
                                 "", 0, 0);
    }
    if (in.bad())
        throw FaultPlanError(source + ": cannot be read", "", 0, 0);
    return parse_fault_plan(text, source);
}

std::string fault_plan_to_json(const FaultPlan& plan) {
    nlohmann::ordered_json out;
    out["seed"] = plan.seed;
    out["faults"] = nlohmann::ordered_json::array();
    for (const Fault& fault : plan.faults) {
        nlohmann::ordered_json f;
        f["kind"] = fault_kind_name(fault.what);
        if (const FaultKind* kind = fault_kind_of(fault.what))
            kind->write(fault.what, f);
        write_when(f, fault.when);
        out["faults"].push_back(std::move(f));
    }
    return out.dump(2) + "\n";
}

} // namespace card
