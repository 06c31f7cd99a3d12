// tvcard-completion: writes tvcard's bash or zsh completion file, made from
// its help pages, to the file named.
#include "app/tvcard/help/completion_scripts.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const std::string shell = argc == 3 ? argv[1] : "";
    if (shell != "bash" && shell != "zsh") {
        std::cerr << "usage: tvcard-completion bash|zsh FILE\n";
        return 2;
    }
    const std::string script =
        shell == "bash" ? tvcard::bash_completion_script() : tvcard::zsh_completion_script();
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << script;
    out.flush();
    if (!out) {
        std::cerr << "tvcard-completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
