// Fault plans come from files next to a scenario: the reader must refuse any
// text that is not a plan with a message naming the place, and a plan it
// accepts must write out and read back the same.
#include "card/faults/fault_plan_json.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    card::FaultPlan plan;
    try {
        plan = card::parse_fault_plan(text, "fuzz");
    } catch (const card::FaultPlanError& error) {
        fuzzcheck::require(std::string_view(error.what()).substr(0, 4) == "fuzz",
                           "a refusal that does not name its source", error.what());
        return 0;
    }
    fuzzcheck::require(!card::fault_plan_problem(plan), "an accepted plan that cannot be armed");
    for (const card::Fault& fault : plan.faults)
        fuzzcheck::require(!card::describe_fault(fault).empty(), "a fault without a description");
    const std::string written = card::fault_plan_to_json(plan);
    try {
        fuzzcheck::require(card::parse_fault_plan(written) == plan, "the plan changed on the way",
                           written);
    } catch (const card::FaultPlanError& error) {
        fuzzcheck::fail("a written plan does not read back", error.what() + ("\n" + written));
    }
    return 0;
}
