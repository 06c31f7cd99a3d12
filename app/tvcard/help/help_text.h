// What `tvcard help ...` and `tvcard COMMAND --help` print.
#pragma once

#include "app/tvcard/help/help_model.h"

#include <optional>
#include <string>

namespace tvcard {

// The overview with no subject, else the page of the command or topic of
// that name ("topics" lists the topics). Throws UsageError naming an unknown
// subject and listing the known ones.
std::string help_text(const std::optional<std::string>& subject);

// Throws the UsageError help_text would for an unknown subject.
void check_help_subject(const std::string& subject);

std::string command_help_text(const help::CommandPage& page);
std::string topic_help_text(const help::TopicPage& page);
std::string topic_list_text();

} // namespace tvcard
