// The help page on fault plans has an entry for every kind a plan can name,
// with the kind's own words, so a kind added to the table is documented.
#include "app/tvcard/help/help_model.h"
#include "card/faults/fault_kinds.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The kinds an entry's term names ("i2c_open, gpio_open").
std::vector<std::string> names_in(std::string_view term) {
    std::vector<std::string> names;
    std::stringstream in{std::string(term)};
    std::string name;
    while (std::getline(in, name, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        names.push_back(name);
    }
    return names;
}

TEST(HelpFaultKinds, EveryKindHasItsEntryOnTheFaultsPage) {
    const tvcard::help::TopicPage page = tvcard::help::faults_topic();
    std::vector<std::string> documented;
    for (const card::FaultKind& kind : card::fault_kinds()) {
        bool found = false;
        for (const tvcard::help::Block& block : page.body)
            if (const auto* list = std::get_if<tvcard::help::Definitions>(&block))
                for (const tvcard::help::Term& term : list->terms)
                    for (const std::string& name : names_in(term.term))
                        if (name == kind.name) {
                            EXPECT_EQ(term.text, kind.help) << kind.name;
                            found = true;
                        }
        EXPECT_TRUE(found) << kind.name << " has no entry in tvcard help faults";
        documented.emplace_back(kind.name);
    }
    EXPECT_EQ(documented.size(), card::fault_kinds().size());
}

} // namespace
