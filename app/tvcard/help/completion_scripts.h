// The bash and zsh completion files of tvcard, made from the same help pages
// as `tvcard help` and the manual: the commands, their options and values,
// the global options, and files (of the extension the page names) where a
// FILE goes.
#pragma once

#include <string>

namespace tvcard {

// For bash-completion: `complete -F _tvcard tvcard`.
std::string bash_completion_script();
// For zsh's completion system: `#compdef tvcard`.
std::string zsh_completion_script();

} // namespace tvcard
