// Marks for callgrind: what lies between profile_start() and profile_stop() is
// what a callgrind run of the benchmarks counts, in a dump of its own named
// after the span ("status_requests", "atsc_scan"). Outside valgrind, and where
// valgrind's headers are not installed, both do nothing.
#pragma once

namespace bench {

// Zeroes callgrind's counts of every thread.
void profile_start();
// Writes the counts since profile_start() as a dump named `span`.
void profile_stop(const char* span);

} // namespace bench
