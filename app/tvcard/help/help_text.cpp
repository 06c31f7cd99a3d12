#include "app/tvcard/help/help_text.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/help/help_wrap.h"
#include "app/tvcard/help/usage.h"

namespace tvcard {

namespace {

using namespace help;

std::vector<Term> topic_terms() {
    std::vector<Term> terms;
    for (const TopicPage& topic : topic_pages())
        terms.push_back({topic.name, topic.summary});
    return terms;
}

} // namespace

std::string command_help_text(const CommandPage& page) {
    std::string out = hanging("Usage: tvcard [global options] " + std::string(page.synopsis), 7);
    out += "\n" + wrapped(std::string("tvcard ") + std::string(page.name) + ": " +
                              std::string(page.summary) + ".",
                          0);
    out += "\n" + blocks_text(page.description);
    if (!page.options.empty())
        out += "\nArguments and options:\n" + term_list(page.options);
    out += "\nExamples (on the built-in card):\n" + example_list(page.examples);
    out += "\nOutput:\n" + blocks_text(page.output, 2);
    out += "\n" + wrapped("The global options (--json, --trace, --registry, --air, --faults ...) "
                          "go before or after the command: see 'tvcard --help'.",
                          0);
    return out;
}

std::string topic_help_text(const TopicPage& page) {
    std::string out = wrapped(
        "tvcard help " + std::string(page.name) + ": " + std::string(page.summary) + ".", 0);
    out += "\n" + blocks_text(page.body);
    out += "\nThe other topics: 'tvcard help topics'.\n";
    return out;
}

std::string topic_list_text() {
    return "Topics (tvcard help TOPIC):\n" + term_list(topic_terms(), 2, 12);
}

void check_help_subject(const std::string& subject) {
    if (subject == "topics" || find_command_page(subject) || find_topic_page(subject))
        return;
    throw UsageError("no help for '" + subject + "': it is neither a command nor a topic",
                     "The commands are " + command_names() + "; the topics are " + topic_names() +
                         ". Run 'tvcard help' for the overview.");
}

std::string help_text(const std::optional<std::string>& subject) {
    if (!subject)
        return usage_text();
    check_help_subject(*subject);
    if (*subject == "topics")
        return topic_list_text();
    if (const CommandPage* page = find_command_page(*subject))
        return command_help_text(*page);
    return topic_help_text(*find_topic_page(*subject));
}

} // namespace tvcard
