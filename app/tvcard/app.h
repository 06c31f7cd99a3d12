// tvcard as a whole: reads the command line, boots the machine, carries out
// the command (or the script), prints its output, shuts the machine down and
// returns the exit status. Errors go to `err` naming what was wrong and how to
// put it right; the drivers' debug output goes there too, as it comes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tvcard {

int run_tvcard(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace tvcard
