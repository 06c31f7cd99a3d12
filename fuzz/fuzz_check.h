// What a fuzz target does when an input shows a fault the sanitizers cannot
// see (a round trip that changes the data, a leak at unload, a request left
// unfinished): say what, and stop the run so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void require(bool condition, const char* what, const std::string& detail = {}) {
    if (!condition)
        fail(what, detail);
}

} // namespace fuzzcheck
