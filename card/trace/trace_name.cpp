// The run's table of the names that trace records carry.
#include "card/trace/trace_records.h"

#include <array>
#include <mutex>
#include <set>

namespace card {

namespace {

// The capture driver's clients and the card's own chips: found without a lock.
constexpr std::array<std::string_view, 5> kKnownNames = {"tuner", "crossbar", "demodulator",
                                                         "tuner module", "btsc"};

std::string_view kept_name(std::string_view name) {
    static std::mutex mutex;
    // Nodes of a set stay where they are, so the views into them stay valid.
    static std::set<std::string, std::less<>> names;
    std::lock_guard lock(mutex);
    auto found = names.find(name);
    if (found == names.end())
        found = names.emplace(name).first;
    return *found;
}

} // namespace

TraceName::TraceName(std::string_view name) {
    if (name.empty())
        return;
    for (std::string_view known : kKnownNames) {
        if (known == name) {
            name_ = known;
            return;
        }
    }
    name_ = kept_name(name);
}

} // namespace card
