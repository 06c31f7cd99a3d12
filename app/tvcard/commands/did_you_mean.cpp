#include "app/tvcard/commands/did_you_mean.h"

#include <algorithm>

namespace tvcard {

namespace {

// Edits with adjacent swaps counted as one (optimal string alignment).
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::size_t core_length(const std::string& name) {
    std::size_t dashes = name.find_first_not_of('-');
    return dashes == std::string::npos ? 0 : name.size() - dashes;
}

} // namespace

std::vector<std::string> nearest_names(const std::string& typed,
                                       const std::vector<std::string>& known) {
    struct Candidate {
        std::size_t distance;
        std::string name;
    };
    std::vector<Candidate> near;
    // Up to a third of the name may be wrong, at least one edit, at most three.
    const std::size_t allowed = std::clamp<std::size_t>(core_length(typed) / 3, 1, 3);
    for (const std::string& name : known) {
        if (name == typed)
            continue;
        std::size_t distance = edit_distance(typed, name);
        if (core_length(typed) >= 2 && name.starts_with(typed))
            distance = 1;
        if (distance <= allowed)
            near.push_back({distance, name});
    }
    std::stable_sort(near.begin(), near.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance < b.distance;
    });
    std::vector<std::string> names;
    for (const Candidate& c : near)
        if (names.size() < 2 && c.distance == near.front().distance &&
            std::find(names.begin(), names.end(), c.name) == names.end())
            names.push_back(c.name);
    return names;
}

std::string did_you_mean(const std::string& typed, const std::vector<std::string>& known) {
    std::vector<std::string> names = nearest_names(typed, known);
    if (names.empty())
        return "";
    std::string text = "Did you mean '" + names[0] + "'";
    if (names.size() > 1)
        text += " or '" + names[1] + "'";
    return text + "?";
}

} // namespace tvcard
