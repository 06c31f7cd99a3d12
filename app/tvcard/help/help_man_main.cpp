// tvcard-manpage: writes the manual page made from tvcard's help, to the file
// named, or to standard output without one.
#include "app/tvcard/help/help_man.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: tvcard-manpage [FILE]\n";
        return 2;
    }
    const std::string page = tvcard::manual_page();
    if (argc == 1) {
        std::cout << page;
        return std::cout ? 0 : 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << page;
    out.flush();
    if (!out) {
        std::cerr << "tvcard-manpage: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
