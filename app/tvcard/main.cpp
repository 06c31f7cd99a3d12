// tvcard: load the card's drivers on the simulated card and drive them the
// way an application does.
#include "app/tvcard/app.h"
#include "app/tvcard/output/checked_stdout.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tvcard::run_tvcard(arguments, tvcard::checked_standard_output(), std::cerr);
}
