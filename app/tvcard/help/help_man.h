// The manual page, tvcard(1), made from the help pages: doc/tvcard.1 is this
// text, written by the tvcard-manpage program.
#pragma once

#include <string>
#include <string_view>

namespace tvcard {

// The whole page in roff with the man(7) macros.
std::string manual_page();

// `text` safe as roff input text: backslashes and hyphens escaped, a line
// that would start with a control character guarded.
std::string roff_escaped(std::string_view text);

} // namespace tvcard
