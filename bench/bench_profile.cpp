#include "bench/bench_profile.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define BENCH_HAVE_CALLGRIND 0
#endif

namespace bench {

void profile_start() {
#if BENCH_HAVE_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
}

void profile_stop(const char* span) {
#if BENCH_HAVE_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(span);
#else
    (void)span;
#endif
}

} // namespace bench
