// libedit, loaded the first time a shell on a terminal needs it. Every other
// run of tvcard (nearly all of them: scans, tunes, scripts, a shell on a
// pipe) then maps none of its pages, nor those of the libraries it brings
// (terminfo, libbsd), and the dynamic loader has four fewer to bind.
#pragma once

#include <histedit.h>

#include <string>

namespace tvcard {

struct EditLineLibrary {
    decltype(&::el_init) el_init;
    decltype(&::el_end) el_end;
    decltype(&::el_set) el_set;
    decltype(&::el_wset) el_wset;
    decltype(&::el_get) el_get;
    decltype(&::el_gets) el_gets;
    decltype(&::el_line) el_line;
    decltype(&::el_deletestr) el_deletestr;
    decltype(&::el_insertstr) el_insertstr;
    decltype(&::history_init) history_init;
    decltype(&::history_end) history_end;
    decltype(&::history) history;
};

// The library, or null when it cannot be loaded; then `why` says why
// ("libedit.so.2: cannot open shared object file ...").
const EditLineLibrary* editline_library(std::string& why);

} // namespace tvcard
