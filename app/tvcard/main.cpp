// tvcard: load the card's drivers on the simulated card and drive them the
// way an application does.
#include "app/tvcard/app.h"
#include "app/tvcard/output/checked_stdout.h"

#include <malloc.h>

#include <iostream>

int main(int argc, char** argv) {
    // The simulated threads run one at a time, as fibers on one or two OS
    // threads: an allocation arena per OS thread only adds pages no one shares.
    mallopt(M_ARENA_MAX, 1);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tvcard::run_tvcard(arguments, tvcard::checked_standard_output(), std::cerr);
}
